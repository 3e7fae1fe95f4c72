// Every VCL-shaped class of the platform layer.
#pragma once

#include "platform/Browser.h"
#include "platform/Clipboard.h"
#include "platform/Printer.h"
#include "platform/VclClasses.h"
#include "platform/VclComCtrls.h"
#include "platform/VclControls.h"
#include "platform/VclDialogs.h"
#include "platform/VclExtCtrls.h"
#include "platform/VclForms.h"
#include "platform/VclGraphics.h"
#include "platform/VclGrids.h"
#include "platform/VclMenus.h"
#include "platform/VclStdCtrls.h"
