/*
 * Thin forwarders to the global alarm engine; ForEachArmedAlarm passes an instrument once per
 * unfired alarm, so two alarms on it mean two calls.
 */
#include "views/AlarmServices.h"

#include "views/Alarm.h"

void CheckAlarms(STKPTR instrument, const RealQuoteRecord& quote)
{
    if (Alarm)
        Alarm->CheckAlarms(instrument, &quote);
}

void ResetAlarmTriggers()
{
    if (Alarm)
        Alarm->RearmAll();
}

void ForEachArmedAlarm(const std::function<void(STKPTR)>& add)
{
    if (!Alarm)
        return;
    for (int i = 0; i < Alarm->Count(); ++i)
        if (Alarm->At(i).triggerFlags == 0)
            add(Alarm->At(i).instrument);
}
