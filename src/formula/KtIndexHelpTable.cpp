// The picker's help entries of the drawing commands, the options and the
// operators: the same record as a built-in function, without implementation.
#include <cstring>
#include <string>

#include "formula/KtIndexFunctions.h"
#include "platform/Text.h"

namespace {

// Holds a constant list of help rows in UTF-8 and serves them as zero-padded CKtIndexFuncEntry
// records in GBK. The records are built on the first call that needs one and then stay unchanged
// for the life of the process. GetHelpEntry and FindHelpEntry go through Table() and hand out
// whole copies, so a caller can alter its record without touching the shared one. The two category
// codes below split the rows: the drawing commands and their options carry one, the operators the
// other.
constexpr uint8_t DRAWING = 4;
constexpr uint8_t OPERATOR = 9;

// A compact source row: Table() copies its fields into the much larger public record, so the
// constant list needs no fixed-size text buffers.
struct HelpRow {
    const char* name;
    // FUNC_FUTURE_DATA is set on POLYLINE and DRAWLINE, whose help texts carry the same warning;
    // the other rows have 0.
    int32_t flags;
    // Equal to maxArgs in every row, since no drawing command listed takes optional arguments.
    // Options and operators have 0 for both.
    int32_t minArgs;
    int32_t maxArgs;
    uint8_t category;
    const char8_t* help; // the table holds it as GBK
};

// The order of the rows is the index order of GetHelpEntry, so inserting a row shifts the index of
// those after it. Names must stay distinct without regard to case, because FindHelpEntry stops at
// the first match.
const HelpRow kRows[] = {
    {"DRAWTEXT", 0, 3, 3, DRAWING, u8"输出文字。\n用法：DRAWTEXT(CON,P,T)\n参数：CON为条件，P为文字的位置（数值），T为用单引号括起的文字，不超过256个字符（128个汉字）。\n说明：在条件成立的周期，于价位P处输出文字T；可用ALIGN、VALIGN、COLOR、FONTSIZE选项。\n示例：DRAWTEXT(CLOSE>OPEN,HIGH,'阳线');"},
    {"DRAWICON", 0, 3, 3, DRAWING, u8"输出图标。\n用法：DRAWICON(CON,P,T)\n参数：CON为条件，P为图标的位置（数值），T为图标编号，取值1至14的十进制整数。\n示例：DRAWICON(CROSS(MA(CLOSE,5),MA(CLOSE,10)),LOW,1);"},
    {"DRAWBMP", 0, 3, 3, DRAWING, u8"输出图片。\n用法：DRAWBMP(CON,P,T)\n参数：CON为条件，P为图片的位置（数值），T为用单引号括起的图片文件名，不超过256个字符。\n说明：文件名相对于配置目录中的Bmp文件夹。\n示例：DRAWBMP(CLOSE>OPEN,LOW,'up.bmp');"},
    {"DRAWBKBMP", 0, 2, 2, DRAWING, u8"设置背景图片。\n用法：DRAWBKBMP(CON,T)\n参数：CON为条件，T为用单引号括起的图片文件名，不超过256个字符。\n说明：最后一个周期条件成立时，以该图片作为指标窗口的背景。\n示例：DRAWBKBMP(1,'back.bmp');"},
    {"DRAWGBK", 0, 4, 4, DRAWING, u8"设置渐变背景色。\n用法：DRAWGBK(CON,C1,C2,D)\n参数：CON为条件，C1、C2为起止颜色（可用COLORRGB计算），D为渐变方向，0为自左而右，1为自上而下。\n示例：DRAWGBK(1,COLORRGB(0,0,64),COLORRGB(0,0,0),0);"},
    {"DRAWNUMBER", 0, 4, 4, DRAWING, u8"输出数值。\n用法：DRAWNUMBER(CON,P,VALUE,D)\n参数：CON为条件，P为输出的位置（数值），VALUE为要输出的数值，D为小数位数（取整数部分）。\n说明：可用ALIGN、VALIGN、COLOR、FONTSIZE选项。\n示例：DRAWNUMBER(ISLASTBAR,HIGH,CLOSE,2);"},
    {"FILLRGN", 0, 3, 3, DRAWING, u8"区间填充。\n用法：FILLRGN(CON,P1,P2)\n参数：CON为条件，P1、P2为区间的上下边界（数值）。\n说明：在条件成立的周期，用COLOR选项指定的颜色填充P1与P2之间的区域。\n示例：FILLRGN(CLOSE>MA(CLOSE,20),MA(CLOSE,5),MA(CLOSE,20)),COLORRED;"},
    {"PARTLINE", 0, 2, 2, DRAWING, u8"分段画线。\n用法：PARTLINE(CON,P)\n参数：CON为条件，P为线的价位（数值）。\n说明：仅在条件成立的周期之间画线；可用COLOR、LINETHICK及CIRCLEDOT、CROSSDOT、POINTDOT选项。\n示例：PARTLINE(CLOSE>OPEN,CLOSE),COLORRED;"},
    {"POLYLINE", FUNC_FUTURE_DATA, 2, 2, DRAWING, u8"绘制折线。\n用法：POLYLINE(CON,P)\n参数：CON为条件，P为折点的价位（数值）。\n说明：把条件成立的各周期的P值依次连接成折线；可用COLOR、LINETHICK选项。注意：此函数使用未来数据。\n示例：POLYLINE(HIGH>=HHV(HIGH,20),HIGH);"},
    {"STICKLINE", 0, 5, 5, DRAWING, u8"绘制柱线。\n用法：STICKLINE(CON,P1,P2,W,E)\n参数：CON为条件，P1、P2为柱线的两端（数值），W为宽度，E为0时画实心柱，非0时画空心柱。\n示例：STICKLINE(CLOSE>OPEN,CLOSE,OPEN,0.8,1);"},
    {"DRAWLINE", FUNC_FUTURE_DATA, 5, 5, DRAWING, u8"绘制直线。\n用法：DRAWLINE(CON1,P1,CON2,P2,EXP)\n参数：CON1为起点条件，P1为起点价位，CON2为终点条件，P2为终点价位，EXP非0时直线向右延长。\n说明：从条件CON1成立处的P1画到其后条件CON2成立处的P2；可用COLOR、LINETHICK选项。注意：此函数使用未来数据。\n示例：DRAWLINE(HIGH>=HHV(HIGH,20),HIGH,LOW<=LLV(LOW,20),LOW,0);"},
    {"DRAWKLINE", 0, 4, 4, DRAWING, u8"绘制K线。\n用法：DRAWKLINE(H1,O1,L1,C1)\n参数：H1、O1、L1、C1为K线的最高、开盘、最低、收盘价（数值）。\n示例：DRAWKLINE(HIGH,OPEN,LOW,CLOSE);"},
    {"DRAWBARLINE", 0, 4, 4, DRAWING, u8"绘制BAR线。\n用法：DRAWBARLINE(H1,O1,L1,C1)\n参数：H1、O1、L1、C1为BAR线的最高、开盘、最低、收盘价（数值）。\n示例：DRAWBARLINE(HIGH,OPEN,LOW,CLOSE);"},
    {"DRAWSL", 0, 5, 5, DRAWING, u8"绘制斜线。\n用法：DRAWSL(CON,P,S,LEN,D)\n参数：CON为条件，P为起点价位，S为斜率（每周期的变化），LEN为长度（周期数），D为方向，0向右，1向左，2双向。\n说明：可用COLOR、LINETHICK选项。\n示例：DRAWSL(CLOSE>OPEN,CLOSE,0.1,5,0);"},
    {"VERTLINE", 0, 1, 1, DRAWING, u8"绘制垂直线。\n用法：VERTLINE(CON)\n参数：CON为条件。\n说明：在条件成立的周期画一条贯穿指标窗口的垂直线；可用COLOR、LINETHICK选项。\n示例：VERTLINE(DAY=1),COLORGRAY;"},
    {"ALIGN", 0, 0, 0, DRAWING, u8"水平对齐方式。\n用法：ALIGNX\n参数：X取值0至2，0为左对齐，1为居中（缺省），2为右对齐。\n说明：用于绘图函数之后的选项。\n示例：DRAWTEXT(1,HIGH,'高'),ALIGN0;"},
    {"VALIGN", 0, 0, 0, DRAWING, u8"垂直对齐方式。\n用法：VALIGNX\n参数：X取值0至3，0为上对齐，1为居中（缺省），2为下对齐，3为自动（置于锚点与较远的边缘之间）。\n说明：用于绘图函数之后的选项。\n示例：DRAWTEXT(1,LOW,'低'),VALIGN2;"},
    {"FONTSIZE", 0, 0, 0, DRAWING, u8"字体大小。\n用法：FONTSIZEX\n参数：X取值8至72，缺省时使用窗口的字体。\n说明：用于DRAWTEXT、DRAWNUMBER之后的选项。\n示例：DRAWTEXT(1,HIGH,'高'),FONTSIZE12;"},
    {"LINETHICK", 0, 0, 0, DRAWING, u8"输出线宽。\n用法：LINETHICKX\n参数：X取值0至7，缺省为1。\n说明：用于指标线以及PARTLINE、POLYLINE、DRAWLINE、DRAWSL、VERTLINE之后的选项。\n示例：MA5:MA(CLOSE,5),LINETHICK2;"},
    {"CIRCLEDOT", 0, 0, 0, DRAWING, u8"小圆圈线。\n用法：CIRCLEDOT\n说明：指标线以小圆圈画出；也可用于PARTLINE之后。\n示例：MA5:MA(CLOSE,5),CIRCLEDOT;"},
    {"COLORSTICK", 0, 0, 0, DRAWING, u8"阴阳颜色柱线。\n用法：COLORSTICK\n说明：从0轴画柱线，大于0用上涨颜色，小于0用下跌颜色。\n示例：MACD:(DIF-DEA)*2,COLORSTICK;"},
    {"CROSSDOT", 0, 0, 0, DRAWING, u8"斜叉线。\n用法：CROSSDOT\n说明：指标线以斜叉画出；也可用于PARTLINE之后。\n示例：MA5:MA(CLOSE,5),CROSSDOT;"},
    {"POINTDOT", 0, 0, 0, DRAWING, u8"点线。\n用法：POINTDOT\n说明：指标线以点画出；也可用于PARTLINE之后。\n示例：MA5:MA(CLOSE,5),POINTDOT;"},
    {"STICK", 0, 0, 0, DRAWING, u8"柱线。\n用法：STICK\n说明：从0轴到指标值画柱线。\n示例：X:CLOSE-OPEN,STICK;"},
    {"VOLSTICK", 0, 0, 0, DRAWING, u8"成交量柱线。\n用法：VOLSTICK\n说明：以成交量柱的画法画出，阳线用上涨颜色，阴线用下跌颜色。\n示例：VOLUME:VOL,VOLSTICK;"},
    {"REFLINE", 0, 0, 0, DRAWING, u8"设定指标参考线。\n用法：REFLINE:A,B,C...\n参数：A、B、C为数值，最多16个，小数位数即显示的位数。\n说明：一个公式只能有一条REFLINE语句。\n示例：REFLINE:20,50,80;"},
    {"PRECIS", 0, 0, 0, DRAWING, u8"指定数值的输出精度（小数位数）。\n用法：PRECISX\n参数：X取值0至6，缺省为4。\n说明：用于指标线之后的选项，决定标题中数值的小数位数。\n示例：MA5:MA(CLOSE,5),PRECIS2;"},
    {"COLOR", 0, 0, 0, DRAWING, u8"指定指标线的颜色。\n用法：COLORBBGGRR 或 COLORSYSCOLORX\n参数：BBGGRR为蓝、绿、红三个分量的十六进制值（各00至FF）；SYSCOLORX中X为配色表的序号，取值0至63；也可用RED、GREEN、BLUE、YELLOW、WHITE、GRAY等颜色名称。\n示例：MA5:MA(CLOSE,5),COLOR0000FF; 与 MA5:MA(CLOSE,5),COLORRED; 相同。"},
    {"()", 0, 0, 0, OPERATOR, u8"括号。\n用法：(X)\n说明：改变运算的先后次序，括号内的表达式先计算。\n示例：(HIGH+LOW)/2"},
    {"+", 0, 0, 0, OPERATOR, u8"加（正）。\n用法：A+B 或 +A\n示例：CLOSE+1"},
    {"-", 0, 0, 0, OPERATOR, u8"减（负）。\n用法：A-B 或 -A\n说明：作负号时只能用于表达式开头、括号或比较运算符之后。\n示例：CLOSE-OPEN、2*(-3)"},
    {"*", 0, 0, 0, OPERATOR, u8"乘。\n用法：A*B\n示例：VOL*CLOSE"},
    {"/", 0, 0, 0, OPERATOR, u8"除。\n用法：A/B\n说明：除数为0时结果为0。\n示例：(CLOSE-OPEN)/OPEN*100"},
    {"<", 0, 0, 0, OPERATOR, u8"小于。\n用法：A<B\n返回值：成立时为1，否则为0。\n示例：CLOSE<OPEN"},
    {">", 0, 0, 0, OPERATOR, u8"大于。\n用法：A>B\n返回值：成立时为1，否则为0。\n示例：CLOSE>OPEN"},
    {"<=", 0, 0, 0, OPERATOR, u8"小于等于。\n用法：A<=B\n返回值：成立时为1，否则为0。\n示例：LOW<=LLV(LOW,20)"},
    {">=", 0, 0, 0, OPERATOR, u8"大于等于。\n用法：A>=B\n返回值：成立时为1，否则为0。\n示例：HIGH>=HHV(HIGH,20)"},
    {"=", 0, 0, 0, OPERATOR, u8"相等。\n用法：A=B\n返回值：成立时为1，否则为0。\n示例：CLOSE=OPEN"},
    {"<>", 0, 0, 0, OPERATOR, u8"不等。\n用法：A<>B\n返回值：成立时为1，否则为0。\n示例：CLOSE<>OPEN"},
    {"AND", 0, 0, 0, OPERATOR, u8"逻辑与。\n用法：A AND B\n返回值：A、B都不为0时为1，否则为0。\n说明：AND两侧须留空格。\n示例：CLOSE>OPEN AND VOL>REF(VOL,1)"},
    {"OR", 0, 0, 0, OPERATOR, u8"逻辑或。\n用法：A OR B\n返回值：A、B有一个不为0时为1，否则为0。\n说明：OR两侧须留空格。\n示例：CLOSE>OPEN OR CLOSE>REF(CLOSE,1)"},
    {"{}", 0, 0, 0, OPERATOR, u8"添加注释。\n用法：{注释文字}\n说明：花括号之间的文字不参与计算；表达式中的注释前须有空格。\n示例：MA5:MA(CLOSE,5); {5周期均线}"},
    {"\"\"", 0, 0, 0, OPERATOR, u8"跨品种引用数据。\n用法：\"代码$数据\"\n参数：代码为品种代码（最多6个字符，或SH、SZ加6位数字），数据为无参数的行情函数，如CLOSE、HIGH、VOL。\n示例：\"SH000001$CLOSE\"表示上证指数的收盘价。"},
};

constexpr int kCount = int(sizeof kRows / sizeof kRows[0]);
// Adding or removing a row fails to compile until this number is changed too; the comment in the
// header gives the same count.
static_assert(kCount == 43);

const CKtIndexFuncEntry* Table()
{
    // The lambda runs once, when the first caller arrives; the language makes other threads wait
    // until this static is initialised, so no caller meets a half-filled table.
    static const CKtIndexFuncEntry* table = [] {
        static CKtIndexFuncEntry entries[kCount];
        for (int i = 0; i < kCount; ++i) {
            const HelpRow& row = kRows[i];
            CKtIndexFuncEntry& e = entries[i];
            // Clearing the record first leaves impl null and gives both strncpy calls below their
            // terminator, as they copy at most one byte less than the field holds.
            std::memset(&e, 0, sizeof e);
            // Room for 15 characters and the terminator; the longest name here, DRAWBARLINE, takes
            // 11.
            std::strncpy(e.name, row.name, sizeof e.name - 1);
            e.flags = row.flags;
            e.minArgs = row.minArgs;
            e.maxArgs = row.maxArgs;
            e.category = row.category;
            // The limit of the copy below counts bytes after the conversion, where a Chinese
            // character takes two: a text may have 1026 bytes in GBK, and anything beyond that is
            // cut off.
            std::string help = GbkLiteral(row.help);
            std::strncpy(e.help, help.c_str(), sizeof e.help - 1);
        }
        return entries;
    }();
    return table;
}

} // namespace

int GetHelpEntryCount() { return kCount; }

bool GetHelpEntry(unsigned index, CKtIndexFuncEntry* out)
{
    // The index is unsigned, so a negative int passed by a caller turns into a huge value and is
    // refused here as well. On false, out is left as it was.
    if (index >= unsigned(kCount))
        return false;
    *out = Table()[index];
    return true;
}

// Walks the table from the start and compares without regard to case, so "drawtext" finds row 0.
// Operators are found by their symbols, such as "<=". When nothing matches, out is left untouched.
bool FindHelpEntry(const char* name, CKtIndexFuncEntry* out)
{
    for (int i = 0; i < kCount; ++i)
        if (EqualsNoCase(Table()[i].name, name)) {
            *out = Table()[i];
            return true;
        }
    return false;
}
