/*
 * Reads a label layout file into a LabelLayout in three steps: decodeText turns the bytes into
 * text, Parser::run walks the lines and fills items section by section, and Parser::finish applies
 * the [Label] defaults and checks each item against the label. The keys each item sets itself are
 * tracked in explicitKeys_, one list per item in the same order. Because of that, defaults from
 * [Label] apply whatever order the sections come in.
 */
#include "labellayout.h"

#include "gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <cmath>

#include <zint.h>

using namespace Qt::StringLiterals;

namespace {

struct Symbology {
    const char *name;
    int id;
};

// symbologyOf searches these names in order, without regard to case.
const Symbology kSymbologies[] = {
    {"Code128", BARCODE_CODE128}, {"Code128B", BARCODE_CODE128B}, {"GS1-128", BARCODE_GS1_128},
    {"Code39", BARCODE_CODE39},   {"Code93", BARCODE_CODE93},     {"EAN13", BARCODE_EANX},
    {"UPCA", BARCODE_UPCA},       {"ITF", BARCODE_C25INTER},      {"ITF14", BARCODE_ITF14},
    {"Codabar", BARCODE_CODABAR}, {"QRCode", BARCODE_QRCODE},     {"DataMatrix", BARCODE_DATAMATRIX},
    {"PDF417", BARCODE_PDF417},
};

// Slack for boxes that end exactly at the label's edge, written with rounded decimals.
constexpr double kEdgeSlack = 0.01;

// The UTF-8 byte order mark is stripped first. A stateless decoder reports any invalid sequence
// through hasError, and the whole file is then decoded as GBK instead.
QString decodeText(const QByteArray &bytes) {
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(b);
    if (!utf8.hasError())
        return text;
    return kit::Gbk::decode(b);
}

// The value of a "key = value" line: a quoted value is taken as written, otherwise a ";" after a
// blank starts a comment and blanks around are dropped.
QString valueOf(const QString &raw) {
    // Examples: a ; b gives a, while a;b stays a;b because the ";" needs a blank before it, and "a
    // ; b" in quotes gives a ; b. A quote with no closing partner falls through and keeps its
    // opening quote.
    const QString v = raw.trimmed();
    if (v.startsWith(u'"')) {
        const qsizetype close = v.indexOf(u'"', 1);
        if (close > 0)
            return v.mid(1, close - 1);
    }
    // Starting at 1 means a value that begins with ";" is never cut to nothing.
    for (qsizetype i = 1; i < v.size(); ++i)
        if (v.at(i) == u';' && v.at(i - 1).isSpace())
            return v.left(i).trimmed();
    return v;
}

class Parser {
public:
    Parser(const QString &fileName, LabelLayout *out) : fileName_(fileName), out_(out) {}

    bool run(const QString &text, QString *error) {
        // Lines ending in CR LF still work because trimmed drops the CR; line_ is one-based, so
        // messages match an editor's line numbers.
        const QStringList lines = text.split(u'\n');
        for (int i = 0; i < lines.size(); ++i) {
            line_ = i + 1;
            const QString l = lines.at(i).trimmed();
            if (l.isEmpty() || l.startsWith(u';') || l.startsWith(u'#'))
                continue;
            if (l.startsWith(u'[')) {
                if (!l.endsWith(u']'))
                    return fail(u"节名没有以“]”结束"_s, error);
                if (!startSection(l.mid(1, l.size() - 2).trimmed(), error))
                    return false;
                continue;
            }
            const qsizetype eq = l.indexOf(u'=');
            // A line with no "=", or with "=" as its first character (an empty key), fails.
            if (eq <= 0)
                return fail(u"这一行不是“键 = 值”的形式"_s, error);
            if (section_ == None)
                return fail(u"“%1”不在任何节中"_s.arg(l.left(eq).trimmed()), error);
            // Keys are lower-cased for matching; values keep their case.
            if (!setKey(l.left(eq).trimmed().toLower(), valueOf(l.mid(eq + 1)), error))
                return false;
        }
        // Resetting line_ lets label-wide errors in finish omit a line number; the item checks
        // then set it to the section header's line.
        line_ = 0;
        return finish(error);
    }

private:
    enum Section { None, Label, Item };

    bool fail(const QString &why, QString *error) const {
        if (error)
            *error = line_ > 0 ? u"标签格式文件 %1 第 %2 行：%3"_s.arg(fileName_).arg(line_).arg(why)
                               : u"标签格式文件 %1：%2"_s.arg(fileName_, why);
        return false;
    }

    bool startSection(const QString &name, QString *error) {
        const QString n = name.toLower();
        if (n == u"label"_s) {
            if (sawLabel_)
                return fail(u"[Label] 出现了两次"_s, error);
            sawLabel_ = true;
            section_ = Label;
            return true;
        }
        LabelLayout::Item item;
        item.line = line_;
        bool ok = false;
        if (n.startsWith(u"field"_s)) {
            // "Field" must be followed by a number from 1 to 4, so "Field02" counts as 2, and each
            // number may appear only once.
            item.field = n.mid(5).toInt(&ok);
            if (!ok || item.field < 1 || item.field > 4)
                return fail(u"字段只有 [Field1] 到 [Field4]"_s, error);
            for (const LabelLayout::Item &other : out_->items)
                if (other.field == item.field)
                    return fail(u"[%1] 出现了两次"_s.arg(name), error);
        } else if (n.startsWith(u"caption"_s)) {
            // A caption only needs some number after "Caption"; the number is not kept and repeats
            // are allowed.
            n.mid(7).toInt(&ok);
            if (!ok)
                return fail(u"不认识的节 [%1]"_s.arg(name), error);
            item.kind = LabelLayout::Item::Text;
        } else {
            return fail(u"不认识的节 [%1]"_s.arg(name), error);
        }
        // items and explicitKeys_ grow together, so entry i of one belongs to entry i of the
        // other.
        out_->items.append(item);
        explicitKeys_.append(QStringList());
        section_ = Item;
        return true;
    }

    bool number(const QString &value, double *out, QString *error) const {
        bool ok = false;
        const double v = value.toDouble(&ok);
        // Infinite and NaN results are rejected along with text that is not a number.
        if (!ok || !std::isfinite(v))
            return fail(u"“%1”不是数字"_s.arg(value), error);
        *out = v;
        return true;
    }

    bool yesNo(const QString &value, bool *out, QString *error) const {
        const QString v = value.toLower();
        if (v == u"yes"_s || v == u"1"_s || v == u"true"_s) {
            *out = true;
            return true;
        }
        if (v == u"no"_s || v == u"0"_s || v == u"false"_s) {
            *out = false;
            return true;
        }
        return fail(u"“%1”应为 Yes 或 No"_s.arg(value), error);
    }

    // Splits on commas and drops blank names, e.g. "A, ,B" gives A and B.
    static QStringList families(const QString &value) {
        QStringList out;
        for (const QString &f : value.split(u',', Qt::SkipEmptyParts))
            if (!f.trimmed().isEmpty())
                out << f.trimmed();
        return out;
    }

    bool setKey(const QString &key, const QString &value, QString *error) {
        // [Label] Width and Height are stored directly, while Font and FontSize wait in the parser
        // until finish hands them to the items.
        if (section_ == Label) {
            if (key == u"width"_s)
                return number(value, &out_->width, error);
            if (key == u"height"_s)
                return number(value, &out_->height, error);
            if (key == u"font"_s) {
                labelFonts_ = families(value);
                return true;
            }
            if (key == u"fontsize"_s)
                return number(value, &labelFontSize_, error);
            return fail(u"[Label] 中不认识的键 %1"_s.arg(key), error);
        }
        // section_ is Item only after startSection appended an item, so last() belongs to the
        // current section.
        LabelLayout::Item &it = out_->items.last();
        // The key is recorded before its value is checked; a bad value ends the parse anyway.
        explicitKeys_.last() << key;
        if (key == u"type"_s) {
            const QString v = value.toLower();
            // Barcode needs a field number, so a caption can only be Text.
            if (v == u"barcode"_s && it.field > 0)
                it.kind = LabelLayout::Item::Barcode;
            else if (v == u"text"_s)
                it.kind = LabelLayout::Item::Text;
            else
                return fail(u"Type 应为 Barcode 或 Text，标题只能是 Text"_s, error);
            return true;
        }
        if (key == u"symbology"_s) {
            it.symbology = LabelLayout::symbologyOf(value);
            if (it.symbology == 0)
                return fail(u"不认识的条码类型 %1"_s.arg(value), error);
            // The name is kept as written, not normalised.
            it.symbologyName = value;
            return true;
        }
        if (key == u"x"_s)
            return number(value, &it.x, error);
        if (key == u"y"_s)
            return number(value, &it.y, error);
        if (key == u"width"_s)
            return number(value, &it.width, error);
        if (key == u"barheight"_s)
            return number(value, &it.barHeight, error);
        if (key == u"modulewidth"_s)
            return number(value, &it.moduleWidth, error);
        if (key == u"humanreadable"_s)
            return yesNo(value, &it.humanReadable, error);
        if (key == u"bold"_s)
            return yesNo(value, &it.bold, error);
        if (key == u"fontsize"_s)
            return number(value, &it.fontSize, error);
        if (key == u"font"_s) {
            it.fontFamilies = families(value);
            return true;
        }
        if (key == u"align"_s) {
            const QString v = value.toLower();
            if (v == u"left"_s)
                it.align = Qt::AlignLeft;
            else if (v == u"center"_s || v == u"centre"_s)
                it.align = Qt::AlignHCenter;
            else if (v == u"right"_s)
                it.align = Qt::AlignRight;
            else
                return fail(u"Align 应为 Left、Center 或 Right"_s, error);
            return true;
        }
        // Text is accepted only for captions; on a field it falls through to the unknown-key
        // error.
        if (key == u"text"_s && it.field == 0) {
            it.text = value;
            return true;
        }
        return fail(u"不认识的键 %1"_s.arg(key), error);
    }

    bool finish(QString *error) {
        if (!sawLabel_)
            return fail(u"缺少 [Label] 节"_s, error);
        // Both sizes must be above 0 and at most 1000; a Width or Height that is never set stays 0
        // and fails here.
        if (!(out_->width > 0 && out_->width <= 1000 && out_->height > 0 && out_->height <= 1000))
            return fail(u"[Label] 的 Width 和 Height 应在 0 到 1000 毫米之间"_s, error);
        if (labelFontSize_ <= 0)
            return fail(u"[Label] 的 FontSize 应大于 0"_s, error);
        for (int i = 0; i < out_->items.size(); ++i) {
            LabelLayout::Item &it = out_->items[i];
            line_ = it.line;
            const QStringList &keys = explicitKeys_.at(i);
            // Defaults are applied here, after every section is read, so a [Label] that comes
            // after the fields still supplies them.
            if (!keys.contains(u"fontsize"_s))
                it.fontSize = labelFontSize_;
            if (!keys.contains(u"font"_s))
                it.fontFamilies = labelFonts_;
            // Example: on a 60 mm label, an item at X = 3 with no Width gets 57 mm.
            if (!keys.contains(u"width"_s))
                it.width = out_->width - it.x;
            if (it.kind == LabelLayout::Item::Text && it.field == 0 && it.text.isEmpty())
                return fail(u"标题没有 Text"_s, error);
            if (it.fontSize <= 0)
                return fail(u"FontSize 应大于 0"_s, error);
            if (it.kind == LabelLayout::Item::Barcode) {
                if (it.barHeight <= 0)
                    return fail(u"BarHeight 应大于 0"_s, error);
                if (!(it.moduleWidth > 0 && it.moduleWidth <= 5))
                    return fail(u"ModuleWidth 应在 0 到 5 毫米之间"_s, error);
            }
            // kEdgeSlack lets a box end up to 0.01 mm past an edge: X 3 with Width 57.005 on a 60
            // mm label reaches 60.005 and passes. A barcode with BarHeight 10, HumanReadable and
            // FontSize 8 is 10 + 3.53 = 13.53 mm high.
            if (it.x < 0 || it.y < 0 || it.width <= 0 || it.x + it.width > out_->width + kEdgeSlack ||
                it.y + it.height() > out_->height + kEdgeSlack)
                return fail(u"这一项（X %1, Y %2, 宽 %3, 高 %4 毫米）超出了 %5 × %6 毫米的标签"_s.arg(it.x)
                                .arg(it.y)
                                .arg(it.width)
                                .arg(it.height(), 0, 'f', 2)
                                .arg(out_->width)
                                .arg(out_->height),
                            error);
        }
        return true;
    }

    QString fileName_;
    LabelLayout *out_;
    Section section_ = None;
    bool sawLabel_ = false;
    int line_ = 0;
    QStringList labelFonts_ = LabelLayout::defaultFonts();
    double labelFontSize_ = 8;
    QList<QStringList> explicitKeys_;
};

} // namespace

double LabelLayout::Item::height() const {
    if (kind == Text)
        return textHeight();
    return barHeight + (humanReadable ? textHeight() : 0.0);
}

QStringList LabelLayout::defaultFonts() {
    // Latin letters and digits from a font whose glyphs map back to text in a PDF; Chinese from
    // the CJK font.
    return {u"DejaVu Sans"_s, u"Noto Sans CJK SC"_s};
}

int LabelLayout::symbologyOf(const QString &name) {
    // Names are tried first; otherwise a decimal number counts only when ZBarcode_ValidID accepts
    // it.
    for (const Symbology &s : kSymbologies)
        if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
            return s.id;
    bool ok = false;
    const int id = name.toInt(&ok);
    return ok && ZBarcode_ValidID(id) ? id : 0;
}

bool LabelLayout::parse(const QByteArray &bytes, const QString &fileName, LabelLayout *out, QString *error) {
    // Parsing into a local copy is what keeps *out unchanged on failure; the partial items of a
    // failed parse are discarded.
    LabelLayout layout;
    layout.fileName = fileName;
    Parser parser(fileName, &layout);
    if (!parser.run(decodeText(bytes), error))
        return false;
    *out = layout;
    return true;
}

bool LabelLayout::load(const QString &path, LabelLayout *out, QString *error) {
    // Only the file name goes into parse messages, while the two errors here name the full path.
    const QString name = QFileInfo(path).fileName();
    QFile f(path);
    // Checking for the file first gives a missing file its own message instead of the open error.
    if (!f.exists()) {
        if (error)
            *error = u"找不到标签格式文件 %1"_s.arg(path);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = u"不能读取标签格式文件 %1：%2"_s.arg(path, f.errorString());
        return false;
    }
    return parse(f.readAll(), name, out, error);
}
