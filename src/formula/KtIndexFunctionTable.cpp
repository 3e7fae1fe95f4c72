/*
 * Holds the table of built-in formula functions and answers lookups in it by position, by name or
 * by implementation pointer. The source rows are written in UTF-8 and sorted by name; the first
 * lookup turns them into entries with GBK help text, and later lookups share that one table. Name
 * searches fold ASCII case and use binary search, so they depend on the row order. The
 * implementation pointer found for a name is in turn the key under which its column form and its
 * batch form, where there is one, are found.
 */
#include <cstring>
#include <string>
#include <utility>

#include "formula/BuiltinFunctions.h"
#include "formula/FunctionSupport.h"
#include "platform/Text.h"

int32_t calcPassCounter = 1;

namespace {

// Each row's value is copied unchanged into the entry that callers receive, so renumbering a
// category changes what they see. The value 9 is not assigned.
enum Category : uint8_t { QUOTE = 1, ARITH = 2, MATH = 3, DRAWING = 4, TIMEFN = 5, LOGIC = 6, STAT = 7, REFER = 8, OTHER = 10 };

// One row as written in the source, before conversion. minArgs and maxArgs are inclusive bounds: 0
// and 0 mark a name used without arguments such as CLOSE, 0 and 1 let BARSCOUNT stand with or
// without one, and 2 and 16 give MAX its variable list.
struct FunctionRow {
    const char* name;
    int32_t flags;
    int32_t minArgs;
    int32_t maxArgs;
    KtIndexFunctionImpl impl;
    uint8_t category;
    // Being char8_t, the text cannot be passed as plain char by mistake; Table converts it once,
    // when it fills the entries.
    const char8_t* help; // the table holds it as GBK
};

// Carried alone by FILTER, SAR and SAR_KEST.
constexpr int32_t FUTURE = FUNC_FUTURE_DATA;
// Contains the FUTURE bit as well, so a test for FUNC_FUTURE_DATA also catches BACKSET, REFX and
// ZIG, while FUNC_LOOKAHEAD singles those three out.
constexpr int32_t LOOKAHEAD = FUNC_FUTURE_DATA | FUNC_LOOKAHEAD;

// Rows must stay in ascending order of their lower-cased bytes, because FindIndex searches by
// halves and also judges a name absent from its neighbours. Digits and the underscore sort before
// letters once names are folded, so T0TOTIME comes before TAN, and a name comes before any longer
// one that begins with it, as SAR before SAR_KEST. Aliases such as C and CLOSE, IF and IFELSE, or
// EMA2 and WMA are separate rows with the same implementation, so they also share its column form.
const FunctionRow kRows[] = {
    {"ABS", 0, 1, 1, FnAbs, ARITH, u8"求绝对值。\n用法：ABS(X)\n参数：X为任意数值或表达式。\n示例：ABS(-10)返回10。"},
    {"ACOS", 0, 1, 1, FnAcos, MATH, u8"求反余弦值。\n用法：ACOS(X)\n参数：X取值范围为-1至1。\n返回值：弧度。\n示例：ACOS(0.5)返回1.0472（即π/3）。"},
    {"AMOUNT", 0, 0, 0, FnAmount, QUOTE, u8"求持仓量（期货）或成交金额（股票）。\n用法：AMOUNT\n说明：期货品种返回持仓量，股票返回成交金额。\n示例：AMOUNT>REF(AMOUNT,1)表示持仓量（成交金额）增加。"},
    {"ASIN", 0, 1, 1, FnAsin, MATH, u8"求反正弦值。\n用法：ASIN(X)\n参数：X取值范围为-1至1。\n返回值：弧度。\n示例：ASIN(0.5)返回0.5236（即π/6）。"},
    {"ATAN", 0, 1, 1, FnAtan, MATH, u8"求反正切值。\n用法：ATAN(X)\n参数：X为任意数值。\n返回值：弧度。\n示例：ATAN(1)返回0.7854（即π/4）。"},
    {"AVEDEV", 0, 2, 2, FnAveDev, STAT, u8"求平均绝对偏差。\n用法：AVEDEV(X,N)\n参数：X为数据，N为周期数，N为常数。\n说明：若N为0则从第一个有效周期开始计算；N建议小于8192，否则将计算缓慢。\n示例：AVEDEV(CLOSE,20)表示收盘价20周期的平均绝对偏差。"},
    {"BACKSET", LOOKAHEAD, 2, 2, FnBackSet, REFER, u8"逆向赋值。注意：此函数为未来函数。\n用法：BACKSET(X,N)\n参数：X为条件，N为周期数。\n说明：若X非0，则将当前位置到N周期前的数值设为1。\n示例：BACKSET(CLOSE>OPEN,2)在阳线及其前一周期返回1。"},
    {"BARPOS", 0, 0, 0, FnBarPos, TIMEFN, u8"求当前周期的位置。\n用法：BARPOS\n返回值：从1开始的周期序号。\n示例：BARPOS=1在第一个周期成立。"},
    {"BARSCOUNT", 0, 0, 1, FnBarsCount, REFER, u8"求到当前周期为止有效的周期数。\n用法：BARSCOUNT 或 BARSCOUNT(X)\n参数：X可省略，不参与计算。\n示例：BARSCOUNT(CLOSE)表示到当前为止的有效周期数。"},
    {"BARSLAST", 0, 1, 1, FnBarsLast, REFER, u8"求上一次条件成立到当前的周期数。\n用法：BARSLAST(X)\n参数：X为条件。\n示例：BARSLAST(CLOSE>OPEN)表示上一个阳线到当前的周期数。"},
    {"BARSSINCE", 0, 1, 1, FnBarsSince, REFER, u8"求第一次条件成立到当前的周期数，如返回0表示条件从未成立。\n用法：BARSSINCE(X)\n参数：X为条件。\n示例：BARSSINCE(HIGH>10)表示最高价第一次超过10到当前的周期数。"},
    {"BARSTATUS", 0, 0, 0, FnBarStatus, TIMEFN, u8"求当前周期的位置状态。\n用法：BARSTATUS\n返回值：1为第一个周期，2为最后一个周期，0为中间周期。\n示例：BARSTATUS=2在最后一个周期成立。"},
    {"BETWEEN", 0, 3, 3, FnBetween, LOGIC, u8"求是否介于两个数之间。\n用法：BETWEEN(A,B,C)\n参数：A介于B与C之间（含两端）时返回1，否则返回0。\n示例：BETWEEN(CLOSE,MA(CLOSE,10),MA(CLOSE,5))。"},
    {"BONDSINFO", 0, 1, 1, FnBondsInfo, REFER, u8"取当前品种对应序号Index的债券信息数据。\n用法：BONDSINFO(Index)\n参数：Index为数据序号：2发行日期、3开始计息日、4到期日、5期限、6发行价、7面额、8票面利率、9到期天数、10付息方式、11每年付息频率、20市场全价、21市场净价、22市场收益率（%）、23市场修正久期、24市场凸性、25市场基点价值、40至43转换因子。\n示例：BONDSINFO(8)返回当前债券的票面利率。"},
    {"BONDSINFO2", 0, 2, 2, FnBondsInfo2, REFER, u8"取指定品种对应序号Index的债券信息数据。\n用法：BONDSINFO2(Code,Index)\n参数：Code为品种代码（用单引号括起），Index为数据序号，同BONDSINFO。\n示例：BONDSINFO2('TF1009',22)返回该品种的市场收益率。"},
    {"BONDYIELD", 0, 0, 0, FnBondYield, REFER, u8"取当前周期的债券到期收益率（%）。\n用法：BONDYIELD\n说明：按当前周期收盘价计算。\n示例：BONDYIELD>3表示到期收益率高于3%。"},
    {"C", 0, 0, 0, FnClose, QUOTE, u8"求收盘价。\n用法：C 或 CLOSE\n说明：返回当前周期的收盘价。\n示例：MA(C,5)表示收盘价的5周期均线。"},
    {"CEILING", 0, 1, 1, FnCeiling, ARITH, u8"向上取整函数。\n用法：CEILING(X)\n参数：X为任意数值。\n示例：CEILING(2.8)返回3，CEILING(-2.8)返回-2。"},
    {"CLOSE", 0, 0, 0, FnClose, QUOTE, u8"求收盘价。\n用法：CLOSE 或 C\n说明：返回当前周期的收盘价。\n示例：CLOSE>REF(CLOSE,1)表示收盘价上涨。"},
    {"COLORRGB", 0, 3, 3, FnColorRgb, DRAWING, u8"计算颜色值。\n用法：COLORRGB(R,G,B)\n参数：R、G、B为红、绿、蓝分量，取值0至255。\n示例：COLORRGB(255,0,0)为红色。"},
    {"COS", 0, 1, 1, FnCos, MATH, u8"求余弦值。\n用法：COS(X)\n参数：X为弧度。\n示例：COS(0)返回1。"},
    {"COUNT", 0, 2, 2, FnCount, REFER, u8"求满足条件的周期数。\n用法：COUNT(X,N)\n参数：X为条件，N为周期数，N为常数。\n说明：若N为0则从第一个有效周期开始计算；N建议小于1024，否则将计算缓慢。\n示例：COUNT(CLOSE>OPEN,20)表示最近20周期中阳线的个数。"},
    {"CROSS", 0, 2, 2, FnCross, LOGIC, u8"判断是否交叉。\n用法：CROSS(A,B)\n参数：A由下向上穿过B时返回1，否则返回0。\n示例：CROSS(MA(CLOSE,5),MA(CLOSE,10))表示5日均线上穿10日均线。"},
    {"CURRENTDATE", 0, 0, 0, FnCurrentDate, TIMEFN, u8"求当前（计算时）的年月日。\n用法：CURRENTDATE\n返回值：（年-1900）×10000+月×100+日，如2006年1月1日为1060101。\n示例：CURRENTDATE>=1100101表示当前日期在2010年1月1日以后。"},
    {"CURRENTTIME", 0, 0, 0, FnCurrentTime, TIMEFN, u8"求当前（计算时）的时分秒。\n用法：CURRENTTIME\n返回值：时×10000+分×100+秒。\n示例：CURRENTTIME>=150000表示当前时间已过15点。"},
    {"DATACOUNT", 0, 0, 0, FnDataCount, REFER, u8"求总周期数。\n用法：DATACOUNT\n示例：BARPOS=DATACOUNT在最后一个周期成立。"},
    {"DATAPERIOD", 0, 0, 0, FnDataPeriod, OTHER, u8"取当前周期。\n用法：DATAPERIOD\n返回值：1为1分、2为5分、3为15分、4为30分、5为60分、6为日、7为周、8为月、9为年、10为多日、11为多分。\n示例：DATAPERIOD=6表示当前为日线周期。"},
    {"DATE", 0, 0, 0, FnDate, TIMEFN, u8"求当前周期的年月日。\n用法：DATE\n返回值：（年-1900）×10000+月×100+日，如2006年1月2日为1060102。\n示例：DATE>=1100101表示2010年1月1日以后的周期。"},
    {"DAY", 0, 0, 0, FnDay, TIMEFN, u8"求当前周期的日期。\n用法：DAY\n返回值：1至31。\n示例：DAY=1表示每月1日。"},
    {"DAYSTOEXPIRED", 0, 1, 1, FnDaysToExpired, TIMEFN, u8"取期货商品距离最后交易日的天数，包含最后交易日。\n用法：DAYSTOEXPIRED(Code)\n参数：Code为品种代码（用单引号括起），空字符串表示当前品种。\n示例：DAYSTOEXPIRED('')<=5表示当前品种距最后交易日不足5天。"},
    {"DEVSQ", 0, 2, 2, FnDevSq, STAT, u8"求数据偏差平方和。\n用法：DEVSQ(X,N)\n参数：X为数据，N为周期数，N为常数。\n说明：若N为0则从第一个有效周期开始计算；N建议小于8192，否则将计算缓慢。\n示例：DEVSQ(CLOSE,10)表示收盘价10周期的偏差平方和。"},
    {"DMA", 0, 2, 2, FnDma, REFER, u8"求动态移动平均。\n用法：DMA(X,A)\n参数：X为数据，A为平滑因子，0<A<=1。\n说明：Y=A×X+(1-A)×Y'，Y'为上一周期的值。\n示例：DMA(CLOSE,0.5)表示以0.5为平滑因子的动态移动平均。"},
    {"EMA", 0, 2, 2, FnEma, REFER, u8"求指数平滑移动平均。\n用法：EMA(X,N)\n参数：X为数据，N为周期数。\n说明：Y=(2×X+(N-1)×Y')/(N+1)，Y'为上一周期的值。\n示例：EMA(CLOSE,12)表示收盘价的12周期指数平滑平均。"},
    {"EMA2", 0, 2, 2, FnWma, REFER, u8"求加权移动平均。\n用法：EMA2(X,N)\n参数：X为数据，N为周期数，N为常数。\n说明：权重从最早的1递增至最近的N；N建议小于1024，否则将计算缓慢。\n示例：EMA2(CLOSE,10)表示收盘价的10周期加权平均。"},
    {"EXP", 0, 1, 1, FnExp, MATH, u8"求指数。\n用法：EXP(X)\n参数：X为任意数值。\n返回值：e的X次幂。\n示例：EXP(1)返回2.71828。"},
    {"EXPIREDATE", 0, 1, 1, FnExpireDate, TIMEFN, u8"取期货商品的最后交易日。\n用法：EXPIREDATE(Code)\n参数：Code为品种代码（用单引号括起），空字符串表示当前品种。\n返回值：年月日，如20100115。\n示例：EXPIREDATE('cu1009')返回cu1009的最后交易日。"},
    {"FILTER", FUTURE, 2, 2, FnFilter, REFER, u8"信号过滤。\n用法：FILTER(X,N)\n参数：X为条件，N为周期数。\n说明：X满足条件后，将其后N周期内的数据置为0。\n示例：FILTER(CLOSE>OPEN,5)表示阳线出现后其后5周期内不再重复发出信号。"},
    {"FLOOR", 0, 1, 1, FnFloor, ARITH, u8"向下取整函数。\n用法：FLOOR(X)\n参数：X为任意数值。\n示例：FLOOR(2.8)返回2，FLOOR(-2.8)返回-3。"},
    {"FRACPART", 0, 1, 1, FnFracPart, ARITH, u8"取小数部分。\n用法：FRACPART(X)\n参数：X为任意数值。\n示例：FRACPART(2.8)返回0.8，FRACPART(-2.8)返回-0.8。"},
    {"H", 0, 0, 0, FnHigh, QUOTE, u8"求最高价。\n用法：H 或 HIGH\n示例：H-L表示当前周期的振幅。"},
    {"HHV", 0, 2, 2, FnHhv, REFER, u8"求最高值。\n用法：HHV(X,N)\n参数：X为数据，N为周期数，N为常数。\n说明：若N为0则从第一个有效周期开始计算；N建议小于1024，否则将计算缓慢。\n示例：HHV(HIGH,20)表示20周期内的最高价。"},
    {"HIGH", 0, 0, 0, FnHigh, QUOTE, u8"求最高价。\n用法：HIGH 或 H\n示例：HIGH>=HHV(HIGH,20)表示创20周期新高。"},
    {"HISEXPDATE", 0, 0, 0, FnHisExpDate, TIMEFN, u8"取当前周期期货商品的最后交易日。\n用法：HISEXPDATE\n返回值：年月日，如20100115。\n示例：HISEXPDATE-DATE表示当前周期到最后交易日的日期差。"},
    {"HISEXPDAYS", 0, 0, 0, FnHisExpDays, TIMEFN, u8"取当前周期期货商品距离最后交易日的天数。\n用法：HISEXPDAYS\n示例：HISEXPDAYS<=5表示距最后交易日不足5天。"},
    {"HOUR", 0, 0, 0, FnHour, TIMEFN, u8"求当前周期的小时数。\n用法：HOUR\n返回值：0至23。\n示例：HOUR>=14表示14点以后的周期。"},
    {"IF", 0, 3, 3, FnIf, LOGIC, u8"条件取值函数。\n用法：IF(X,A,B)\n参数：X成立时返回A，否则返回B。\n示例：IF(CLOSE>OPEN,HIGH,LOW)。"},
    {"IFELSE", 0, 3, 3, FnIf, LOGIC, u8"条件取值函数。\n用法：IFELSE(X,A,B)\n参数：X成立时返回A，否则返回B。\n示例：IFELSE(CLOSE>OPEN,1,-1)阳线返回1，否则返回-1。"},
    {"INTPART", 0, 1, 1, FnIntPart, ARITH, u8"取整函数。\n用法：INTPART(X)\n参数：X为任意数值。\n示例：INTPART(2.8)返回2，INTPART(-2.8)返回-2。"},
    {"ISCONTRACT", 0, 1, 1, FnIsContract, OTHER, u8"当前是否为指定的品种。\n用法：ISCONTRACT('CODE')\n参数：CODE为品种代码或其字母部分（用单引号括起）。\n示例：ISCONTRACT('cu')在cu1009等合约上返回1。"},
    {"ISDOWN", 0, 0, 0, FnIsDown, LOGIC, u8"当前周期是否收阴。\n用法：ISDOWN\n返回值：收盘价低于开盘价时返回1，否则返回0。\n示例：COUNT(ISDOWN,5)=5表示连续5个阴线。"},
    {"ISEQUAL", 0, 0, 0, FnIsEqual, LOGIC, u8"当前周期是否平盘。\n用法：ISEQUAL\n返回值：收盘价等于开盘价时返回1，否则返回0。\n示例：ISEQUAL AND VOL>REF(VOL,1)表示放量平盘。"},
    {"ISLASTBAR", 0, 0, 0, FnIsLastBar, LOGIC, u8"当前周期是否最后一个周期。\n用法：ISLASTBAR\n示例：DRAWNUMBER(ISLASTBAR,CLOSE,CLOSE,2)只在最后一个周期输出收盘价。"},
    {"ISLASTPERIOD", 0, 0, 0, FnIsLastBar, LOGIC, u8"当前周期是否最后一个周期。\n用法：ISLASTPERIOD\n示例：DRAWTEXT(ISLASTPERIOD,HIGH,'最新')只在最后一个周期输出文字。"},
    {"ISSTOCK", 0, 1, 1, FnIsContract, OTHER, u8"当前是否为指定的品种。\n用法：ISSTOCK('CODE')\n参数：CODE为品种代码（用单引号括起）。\n示例：ISSTOCK('cu1009')在cu1009上返回1。"},
    {"ISUP", 0, 0, 0, FnIsUp, LOGIC, u8"当前周期是否收阳。\n用法：ISUP\n返回值：收盘价高于开盘价时返回1，否则返回0。\n示例：COUNT(ISUP,3)=3表示连续3个阳线。"},
    {"L", 0, 0, 0, FnLow, QUOTE, u8"求最低价。\n用法：L 或 LOW\n示例：HHV(H,10)-LLV(L,10)表示10周期的价格区间。"},
    {"LLV", 0, 2, 2, FnLlv, REFER, u8"求最低值。\n用法：LLV(X,N)\n参数：X为数据，N为周期数，N为常数。\n说明：若N为0则从第一个有效周期开始计算；N建议小于1024，否则将计算缓慢。\n示例：LLV(LOW,20)表示20周期内的最低价。"},
    {"LN", 0, 1, 1, FnLn, MATH, u8"求自然对数。\n用法：LN(X)\n参数：X大于0。\n示例：LN(EXP(2))返回2。"},
    {"LOG", 0, 1, 1, FnLog, MATH, u8"求以10为底的对数。\n用法：LOG(X)\n参数：X大于0。\n示例：LOG(100)返回2。"},
    {"LONGCROSS", 0, 3, 3, FnLongCross, LOGIC, u8"维持交叉函数。\n用法：LONGCROSS(A,B,N)\n参数：A在N周期内都小于B，本周期A从下向上穿过B时返回1，否则返回0。\n示例：LONGCROSS(MA(CLOSE,5),MA(CLOSE,10),5)表示5周期均线维持5周期在10周期均线之下后上穿。"},
    {"LOW", 0, 0, 0, FnLow, QUOTE, u8"求最低价。\n用法：LOW 或 L\n示例：LOW<=LLV(LOW,20)表示创20周期新低。"},
    {"MA", 0, 2, 2, FnMa, REFER, u8"求简单移动平均。\n用法：MA(X,N)\n参数：X为数据，N为周期数，N为常数。\n说明：若N为0则从第一个有效周期开始计算；N建议小于1024，否则将计算缓慢。\n示例：MA(CLOSE,5)表示收盘价的5周期均线。"},
    {"MAX", 0, 2, 16, FnMax, ARITH, u8"求最大值。\n用法：MAX(A,B,...)\n参数：2至16个数值。\n示例：MAX(CLOSE,OPEN)。"},
    {"MIN", 0, 2, 16, FnMin, ARITH, u8"求最小值。\n用法：MIN(A,B,...)\n参数：2至16个数值。\n示例：MIN(CLOSE,OPEN)。"},
    {"MINUTE", 0, 0, 0, FnMinute, TIMEFN, u8"求当前周期的分钟数。\n用法：MINUTE\n返回值：0至59。\n示例：MINUTE=0表示整点的周期。"},
    {"MOD", 0, 2, 2, FnMod, ARITH, u8"求模（求余）。\n用法：MOD(A,B)\n参数：A为被除数，B为除数，B为0时返回0。\n示例：MOD(13,10)返回3，MOD(-13,10)返回-3。"},
    {"MONTH", 0, 0, 0, FnMonth, TIMEFN, u8"求当前周期的月份。\n用法：MONTH\n返回值：1至12。\n示例：MONTH=12表示12月份的周期。"},
    {"NOT", 0, 1, 1, FnNot, LOGIC, u8"求逻辑非（逻辑取反）。\n用法：NOT(X)\n参数：X为任意数值或条件。\n返回值：X为0时返回1，否则返回0。\n示例：NOT(CLOSE>OPEN)在非阳线时返回1。"},
    {"O", 0, 0, 0, FnOpen, QUOTE, u8"求开盘价。\n用法：O 或 OPEN\n示例：C>O表示阳线。"},
    {"OPEN", 0, 0, 0, FnOpen, QUOTE, u8"求开盘价。\n用法：OPEN 或 O\n示例：OPEN>REF(CLOSE,1)表示高开。"},
    {"POW", 0, 2, 2, FnPow, MATH, u8"求幂。\n用法：POW(A,B)\n参数：A为底数，B为指数；A小于0时B应为整数。\n返回值：A的B次幂。\n示例：POW(CLOSE,2)。"},
    {"RANGE", 0, 3, 3, FnRange, LOGIC, u8"范围判断。\n用法：RANGE(A,B,C)\n参数：A为要判断的数值，B为下限，C为上限。\n返回值：B<=A<=C时返回1，否则返回0。\n示例：RANGE(CLOSE,MA(CLOSE,20),MA(CLOSE,5))。"},
    {"REF", 0, 2, 2, FnRef, REFER, u8"向前引用。\n用法：REF(X,N)\n参数：X为数据，N为周期数。\n示例：REF(CLOSE,1)表示上一周期的收盘价。"},
    {"REFX", LOOKAHEAD, 2, 2, FnRefX, REFER, u8"向后引用。注意：此函数为未来函数。\n用法：REFX(X,N)\n参数：X为数据，N为周期数。\n示例：REFX(CLOSE,1)表示下一周期的收盘价。"},
    {"REVERSE", 0, 1, 1, FnReverse, ARITH, u8"求相反数。\n用法：REVERSE(X)\n参数：X为任意数值。\n返回值：-X。\n示例：REVERSE(CLOSE-OPEN)等于OPEN-CLOSE。"},
    {"SAR", FUTURE, 3, 3, FnSar, STAT, u8"抛物转向。\n用法：SAR(N,S,M)\n参数：N为周期数，S为步长，M为极值（均为常数，S和M为百分数），例如SAR(10,2,20)表示10日抛物转向，步长为2%，极限值为20%。\n示例：CLOSE>SAR(10,2,20)表示收盘价位于10日抛物转向之上。"},
    {"SAR_KEST", FUTURE, 3, 3, FnSarKest, STAT, u8"抛物转向（岚川传统算法）。\n用法：SAR_KEST(N,S,M)\n参数：N为周期数，S为步长，M为极值（均为常数，S和M为百分数）。\n示例：SAR_KEST(10,2,20)表示10日抛物转向，步长为2%，极限值为20%。"},
    {"SETTLE", 0, 0, 0, FnSettle, QUOTE, u8"求结算价。\n用法：SETTLE\n示例：CLOSE>SETTLE表示收盘价高于结算价。"},
    {"SGN", 0, 1, 1, FnSgn, ARITH, u8"正负判断。\n用法：SGN(X)\n参数：X为任意数值。\n返回值：X>0返回1，X<0返回-1，否则返回0。\n示例：SGN(CLOSE-OPEN)阳线返回1，阴线返回-1。"},
    {"SIN", 0, 1, 1, FnSin, MATH, u8"求正弦值。\n用法：SIN(X)\n参数：X为弧度。\n示例：SIN(0)返回0。"},
    {"SMA", 0, 3, 3, FnSma, REFER, u8"求移动平均。\n用法：SMA(X,N,M)\n参数：X为数据，N为周期数，M为权重，M<=N。\n说明：Y=(M×X+(N-M)×Y')/N，Y'为上一周期的值。\n示例：SMA(CLOSE,9,1)表示收盘价9周期、权重为1的移动平均。"},
    {"SQRT", 0, 1, 1, FnSqrt, MATH, u8"求平方根（开平方）。\n用法：SQRT(X)\n参数：X大于0，否则返回0。\n示例：SQRT(16)返回4。"},
    {"STD", 0, 2, 2, FnStd, STAT, u8"求估算标准差。\n用法：STD(X,N)\n参数：X为数据，N为周期数，N为常数。\n说明：N建议小于8192，否则将计算缓慢。\n示例：STD(CLOSE,20)表示收盘价20周期的估算标准差。"},
    {"STDP", 0, 2, 2, FnStdP, STAT, u8"求总体标准差。\n用法：STDP(X,N)\n参数：X为数据，N为周期数，N为常数。\n说明：N建议小于8192，否则将计算缓慢。\n示例：STDP(CLOSE,20)表示收盘价20周期的总体标准差。"},
    {"STKTYPE", 0, 0, 0, FnStkType, OTHER, u8"取市场类型。\n用法：STKTYPE\n返回值：0为国内股票指数、1为国内股票、6为外汇、7为国内期货、5为其它。\n示例：STKTYPE=7表示当前为国内期货品种。"},
    {"SUM", 0, 2, 2, FnSum, REFER, u8"求和。\n用法：SUM(X,N)\n参数：X为数据，N为周期数，N为常数。\n说明：若N为0则从第一个有效周期开始计算；N建议小于1024，否则将计算缓慢。\n示例：SUM(VOL,10)表示10周期的成交量总和。"},
    {"T0TOTIME", 0, 1, 1, FnT0ToTime, TIMEFN, u8"秒数转换为时间。\n用法：T0TOTIME(X)\n参数：X为自0点以来的秒数。\n示例：T0TOTIME(46860)返回130100。"},
    {"TAN", 0, 1, 1, FnTan, MATH, u8"求正切值。\n用法：TAN(X)\n参数：X为弧度。\n示例：TAN(0)返回0。"},
    {"TIME", 0, 0, 0, FnTime, TIMEFN, u8"求当前周期的时分秒。\n用法：TIME\n返回值：时×10000+分×100+秒，如13点01分为130100。\n示例：TIME>=93000 AND TIME<=113000表示上午交易时段。"},
    {"TIME0", 0, 0, 0, FnTime0, TIMEFN, u8"求当前周期自该日0点以来的秒数。\n用法：TIME0\n示例：13点01分返回46860。"},
    {"TIMETOT0", 0, 1, 1, FnTimeToT0, TIMEFN, u8"时间转换为秒数。\n用法：TIMETOT0(X)\n参数：X为时分秒，如130100。\n示例：TIMETOT0(130100)返回46860。"},
    {"V", 0, 0, 0, FnVol, QUOTE, u8"求成交量。\n用法：V 或 VOL\n示例：MA(V,5)表示成交量的5周期均线。"},
    {"VALUEWHEN", 0, 2, 2, FnValueWhen, LOGIC, u8"条件更新函数。\n用法：VALUEWHEN(X,A)\n参数：X成立时取A的值，否则保持上一次的值。\n示例：VALUEWHEN(CROSS(MA(CLOSE,5),MA(CLOSE,10)),CLOSE)表示最近一次金叉时的收盘价。"},
    {"VAR", 0, 2, 2, FnVar, STAT, u8"求估算样本方差。\n用法：VAR(X,N)\n参数：X为数据，N为周期数，N为常数。\n说明：N建议小于8192，否则将计算缓慢。\n示例：VAR(CLOSE,20)表示收盘价20周期的估算样本方差。"},
    {"VARP", 0, 2, 2, FnVarP, STAT, u8"求总体样本方差。\n用法：VARP(X,N)\n参数：X为数据，N为周期数，N为常数。\n说明：N建议小于8192，否则将计算缓慢。\n示例：VARP(CLOSE,20)表示收盘价20周期的总体样本方差。"},
    {"VOL", 0, 0, 0, FnVol, QUOTE, u8"求成交量。\n用法：VOL 或 V\n示例：VOL>MA(VOL,5)*2表示成交量超过5周期均量的2倍。"},
    {"WEEKDAY", 0, 0, 0, FnWeekday, TIMEFN, u8"求当前周期的星期数。\n用法：WEEKDAY\n返回值：0为星期日，1至6为星期一至星期六。\n示例：WEEKDAY=1表示星期一。"},
    {"WMA", 0, 2, 2, FnWma, REFER, u8"求加权移动平均。\n用法：WMA(X,N)\n参数：X为数据，N为周期数，N为常数。\n说明：权重从最早的1递增至最近的N；N建议小于1024，否则将计算缓慢。\n示例：WMA(CLOSE,10)表示收盘价的10周期加权移动平均。"},
    {"YEAR", 0, 0, 0, FnYear, TIMEFN, u8"求当前周期的年份。\n用法：YEAR\n返回值：四位年份。\n示例：YEAR>=2010表示2010年以后的周期。"},
    {"ZIG", LOOKAHEAD, 2, 2, FnZig, STAT, u8"之字转向。注意：此函数为未来函数。\n用法：ZIG(K,N)\n参数：K为价格种类，N为转向幅度百分数。K取值：0-开盘价；1-最高价；2-最低价；3-收盘价；4-低点采用最低价，高点采用最高价。\n示例：ZIG(3,10)表示收盘价10%的之字转向。"},
};

constexpr int kCount = int(sizeof kRows / sizeof kRows[0]);
// Adding or removing a row stops the build until this number is changed too, which is the moment
// to check the sort order, since nothing here checks it.
static_assert(kCount == 100);

// Lower-case byte comparison, the order of the table.
int CompareName(const char* a, const char* b)
{
    // Both bytes are folded before they are compared, so the order is the same whatever case the
    // caller typed.
    for (;; ++a, ++b) {
        int x = ToLowerAscii(*a), y = ToLowerAscii(*b);
        // Stops at the first difference or at the common end of both strings. A shorter name meets
        // its zero first and so sorts lower: for MA against MAX the result is 0 - 120, which is
        // negative. The unsigned casts below place bytes of 0x80 and above after ASCII even where
        // char is signed.
        if (x != y || x == 0)
            return (unsigned char)x - (unsigned char)y;
    }
}

// Builds the entries on the first call and returns the same array afterwards. Initialization of a
// function-local static runs once even if several threads arrive together, and the pointer stays
// valid until the program ends.
const CKtIndexFuncEntry* Table()
{
    static const CKtIndexFuncEntry* table = [] {
        // Static, because the lambda returns a pointer to it that must outlive the call.
        static CKtIndexFuncEntry entries[kCount];
        for (int i = 0; i < kCount; ++i) {
            const FunctionRow& row = kRows[i];
            CKtIndexFuncEntry& e = entries[i];
            // Clearing the entry first supplies the terminating zeros: the strncpy calls below
            // stop one byte short of each buffer and add no zero themselves when the text fills
            // that space.
            std::memset(&e, 0, sizeof e);
            std::strncpy(e.name, row.name, sizeof e.name - 1);
            e.flags = row.flags;
            e.minArgs = row.minArgs;
            e.maxArgs = row.maxArgs;
            e.impl = row.impl;
            e.category = row.category;
            // Kept in a named string so that the bytes behind c_str() still exist while they are
            // copied; help longer than the entry's buffer is cut to fit.
            std::string help = GbkLiteral(row.help);
            std::strncpy(e.help, help.c_str(), sizeof e.help - 1);
        }
        return entries;
    }();
    return table;
}

// Returns the position of a name in the sorted table, ignoring ASCII case, or -1. For "close" the
// probes are 49 ISDOWN, 24 CURRENTTIME, 11 BARSTATUS, 17 CEILING, 20 COS and then 18, the match.
int FindIndex(const char* name)
{
    const CKtIndexFuncEntry* t = Table();
    // Beyond saving a search, this keeps the neighbour reads below in bounds: from here on the
    // name is neither below the first entry nor above the last.
    if (CompareName(t[0].name, name) > 0 || CompareName(t[kCount - 1].name, name) < 0)
        return -1;
    // Throughout the loop t[low] <= name <= t[high] holds, since a bound moves to a neighbour only
    // after that neighbour has been compared with the name.
    int low = 0, high = kCount - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        int c = CompareName(t[mid].name, name);
        if (c == 0)
            return mid;
        if (c < 0) {
            // The middle entry is below the name, so it cannot be the last one and mid + 1 exists.
            // If the next entry is already above the name, the name falls in the gap between them:
            // "MB" ends this way at 62 MAX, whose successor is MIN.
            if (CompareName(t[mid + 1].name, name) > 0)
                return -1;
            low = mid + 1;
        } else {
            // The mirror case: the middle entry is above the name, so it is not the first and mid
            // - 1 exists.
            if (CompareName(t[mid - 1].name, name) < 0)
                return -1;
            high = mid - 1;
        }
    }
    // With sorted rows the loop returns before the bounds can cross, so this only completes the
    // function.
    return -1;
}

// The (text, length) forms: at most 15 characters.
bool BoundedName(const char* text, int length, char (&buffer)[16])
{
    // Fifteen characters plus the zero fill the buffer exactly. The longest name in the table,
    // DAYSTOEXPIRED, has 13, so the limit turns away no name that could be found.
    if (length < 0 || length > 15)
        return false;
    // The source text needs no terminator, so a name can be looked up where it stands inside a
    // longer formula. Length 0 gives an empty name, which sorts before ABS and is not found.
    std::memcpy(buffer, text, length);
    buffer[length] = 0;
    return true;
}

} // namespace

int GetFunctionCount() { return kCount; }

// Copies out the entry at a position from 0 to GetFunctionCount() - 1, in name order. A negative
// index converts to a large unsigned value and is refused by the same test; on failure out is left
// untouched.
bool GetFunctionEntry(unsigned index, CKtIndexFuncEntry* out)
{
    if (index >= unsigned(kCount))
        return false;
    *out = Table()[index];
    return true;
}

// Takes a zero-terminated name in either case and copies the whole entry, help included; out is
// left untouched when the name is unknown.
bool FindFunctionEntry(const char* name, CKtIndexFuncEntry* out)
{
    int i = FindIndex(name);
    if (i < 0)
        return false;
    *out = Table()[i];
    return true;
}

bool FindFunctionEntry(const char* text, int length, CKtIndexFuncEntry* out)
{
    char buffer[16];
    // The order matters: the buffer is filled only when BoundedName succeeds, and && keeps the
    // search from reading it otherwise.
    return BoundedName(text, length, buffer) && FindFunctionEntry(buffer, out);
}

// For callers that need only the pointer; it spares them the copy of an entry with its help text.
KtIndexFunctionImpl FindFunctionImpl(const char* name)
{
    int i = FindIndex(name);
    return i < 0 ? nullptr : Table()[i].impl;
}

KtIndexFunctionImpl FindFunctionImpl(const char* text, int length)
{
    char buffer[16];
    return BoundedName(text, length, buffer) ? FindFunctionImpl(buffer) : nullptr;
}

// Finds the form that works out a whole column for a function that gives one bar's value. The key
// is the implementation, not the name, so V and VOL get the same answer. Null means there is no
// column form, as for FnCross or FnSarKest, and a null argument gives null too. A new column form
// takes effect only once its pair is listed here.
KtIndexSeriesImpl FindSeriesImpl(KtIndexFunctionImpl impl)
{
    static const std::pair<KtIndexFunctionImpl, KtIndexSeriesImpl> forms[] = {
        {FnClose, SeriesClose}, {FnOpen, SeriesOpen}, {FnHigh, SeriesHigh}, {FnLow, SeriesLow},
        {FnVol, SeriesVol},     {FnMa, SeriesMa},     {FnEma, SeriesEma},   {FnSma, SeriesSma},
        {FnSum, SeriesSum},     {FnCount, SeriesCount}, {FnHhv, SeriesHhv}, {FnLlv, SeriesLlv},
        {FnWma, SeriesWma},     {FnAveDev, SeriesAveDev}, {FnDevSq, SeriesDevSq}, {FnVar, SeriesVar},
        {FnVarP, SeriesVarP},   {FnStd, SeriesStd},   {FnStdP, SeriesStdP}, {FnAbs, SeriesAbs},
        {FnMax, SeriesMax},     {FnMin, SeriesMin},   {FnRef, SeriesRef}, {FnSar, SeriesSar}, {FnIf, SeriesIf}, {FnZig, SeriesZig},
    };
    for (const auto& [function, series] : forms)
        if (function == impl)
            return series;
    return nullptr;
}

// Only FnMa and FnSum have a batch form, and both are also in the list of column forms, so a null
// here does not mean that a function lacks a column form.
KtIndexSeriesBatchImpl FindSeriesBatchImpl(KtIndexFunctionImpl impl)
{
    return impl == FnMa ? SeriesMaBatch : impl == FnSum ? SeriesSumBatch : nullptr;
}
