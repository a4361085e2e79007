// CXML's values and containers: the text each typed value is stored as,
// the child nodes by name and ordinal, a node's life and its deep copy.
// cxml_p.h lists where the file forms live.

#include "settings/cxml.h"
#include "settings/cxml_p.h"
#include "settings/xmlmodule.h"

#include <QLocale>

#include <cmath>
#include <limits>

using CXMLParts::kCarriageReturn;

namespace
{

// What a numeric getter reads: the number the text begins with (after leading
// blanks), with an optional sign, fraction and exponent; 0 when the text does
// not begin with one. Parsed with the C locale, so a German desktop does not
// turn "2.5" into 25.
double leadingNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Only spaces and tabs count as leading blanks; a newline or other character before the number
    // makes the result 0.
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    const qsizetype digitsStart = i;
    // Only ASCII digits count, so digits of other scripts, which isDigit accepts, end the number.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    qsizetype digits = i - digitsStart;
    // The fraction's digits count toward digits, so a bare sign or a "." with no digit on either
    // side returns 0.
    if (i < n && text[i] == QLatin1Char('.')) {
        const qsizetype fractionStart = ++i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128)
            ++i;
        digits += i - fractionStart;
    }
    if (digits == 0)
        return 0;
    qsizetype end = i;
    // An exponent is taken only when a digit follows the e and its sign; in "3e" or "3e+" the end
    // stays before the e, so 3 is read.
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == QLatin1Char('-') || text[j] == QLatin1Char('+')))
            ++j;
        const qsizetype exponentStart = j;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128)
            ++j;
        if (j > exponentStart)
            end = j;
    }
    bool ok = false;
    // Only the matched span is parsed, so trailing text is ignored: "12px" reads as 12.
    const double value = QLocale::c().toDouble(text.mid(start, end - start), &ok);
    if (ok)
        return value;
    // Out of double range: toDouble refuses it, the sign still tells which end.
    if (std::isinf(value))
        return value;
    return text[start] == QLatin1Char('-') ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

// Reads the leading number as a 32-bit integer, clamping values outside the range to the nearer
// end and dropping the fraction: "-2.9" gives -2 and "3e10" gives 2147483647.
qint32 leadingInteger(QStringView text)
{
    const double value = leadingNumber(text);
    if (value >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (value <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(value); // truncates toward zero
}

// Writes ten decimals, then strips trailing zeros and a bare point: 2.5 gives "2.5" and 3.0 gives
// "3". Finer digits are rounded away, so -0.00000000001 becomes "-0.0000000000", then "-0", and
// the last check turns it into "0".
QString formatDouble(double value)
{
    QString text = QString::number(value, 'f', 10);
    if (text.contains(QLatin1Char('.'))) {
        qsizetype end = text.size();
        while (end > 0 && text[end - 1] == QLatin1Char('0'))
            --end;
        if (end > 0 && text[end - 1] == QLatin1Char('.'))
            --end;
        text.truncate(end);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

// Writes month/day/year hour:minute:second with unpadded numbers; getDate reads the fields back in
// this same order.
QString dateText(const Date& date)
{
    return QString::number(date.Month()) + QLatin1Char('/') + QString::number(date.Day()) + QLatin1Char('/') + QString::number(date.Year()) + QLatin1Char(' ')
        + QString::number(date.Hour()) + QLatin1Char(':') + QString::number(date.Minute()) + QLatin1Char(':') + QString::number(date.Second());
}

} // namespace

// Gives the stored text for strings, booleans, numbers and dates, and nullopt for any other kind.
// Booleans become "True"/"False", the texts GetBooleanValue compares against. Integers are written
// exactly through 64 bits, and other numbers go through formatDouble.
std::optional<QString> CXMLParts::plistValueText(const CFObjectRef& value)
{
    if (const auto string = cf_cast<CFString>(value))
        return string->value();
    if (const auto boolean = cf_cast<CFBoolean>(value))
        return boolean->value() ? QStringLiteral("True") : QStringLiteral("False");
    if (const auto number = cf_cast<CFNumber>(value))
        return number->isInteger() ? QString::number(number->toInt64()) : formatDouble(number->toDouble());
    if (const auto date = cf_cast<CFDate>(value))
        return dateText(Date::fromQDateTime(date->value()));
    return std::nullopt;
}

// ---- ValueDictionary ----

const QString* CXML::ValueDictionary::find(const QString& key) const
{
    // The pointer points into the entries, so adding a new key (which may grow the vector) or
    // removing one can leave it dangling; use it before changing the dictionary.
    const auto it = m_index.constFind(key);
    return it == m_index.constEnd() ? nullptr : &m_entries[size_t(*it)].second;
}

QString CXML::ValueDictionary::value(const QString& key) const
{
    const QString* text = find(key);
    return text ? *text : QString();
}

// Keeps first-insertion order: an existing key's text is replaced in place, and a new key goes at
// the end with its position recorded in the index.
void CXML::ValueDictionary::insert(const QString& key, const QString& text)
{
    const auto it = m_index.constFind(key);
    if (it != m_index.constEnd()) {
        m_entries[size_t(*it)].second = text;
        return;
    }
    m_index.insert(key, qsizetype(m_entries.size()));
    m_entries.emplace_back(key, text);
}

// Erasing shifts every later entry down by one, so their recorded positions are rewritten. With
// entries a, b, c, removing a stores b at 0 and c at 1.
bool CXML::ValueDictionary::remove(const QString& key)
{
    const auto it = m_index.constFind(key);
    if (it == m_index.constEnd())
        return false;
    const qsizetype at = *it;
    m_index.erase(it);
    m_entries.erase(m_entries.begin() + at);
    for (qsizetype i = at; i < qsizetype(m_entries.size()); ++i)
        m_index[m_entries[size_t(i)].first] = i;
    return true;
}

void CXML::ValueDictionary::clear()
{
    m_entries.clear();
    m_index.clear();
}

// Keys come back in insertion order, the order the entries are held in.
QStringList CXML::ValueDictionary::keys() const
{
    QStringList result;
    result.reserve(count());
    for (const Entry& entry : m_entries)
        result.append(entry.first);
    return result;
}

// ---- NodeLink ----

CXML::NodeLink::NodeLink(const CXML* node)
    : m_anchor(node ? node->m_anchor : nullptr)
{
}

// A link holds the node's shared anchor, not the node itself. The destructor sets the anchor to
// null, so the link sees null once the node is gone.
CXML::NodeLink& CXML::NodeLink::operator=(const CXML* node)
{
    m_anchor = node ? node->m_anchor : nullptr;
    return *this;
}

// ---- construction ----

CXML::CXML()
    : m_anchor(std::make_shared<CXML*>(this))
{
    // Every construction forces the module's line-ending text back to a single carriage return,
    // overwriting any other value set there.
    QString& eol = XMLModule::XMLeol();
    if (eol.size() != 1 || eol[0] != kCarriageReturn)
        eol = QString(kCarriageReturn);
}

// Only plist mode gets an empty root dictionary here.
CXML::CXML(bool isPlist)
    : CXML()
{
    if (isPlist) {
        IsPlist = true;
        RootPlistDictionary = CFMutableDictionary::create();
    }
}

// Makes a plist child one level deeper than its parent. A given dictionary is handed to
// ParsePlist, while a null one starts an empty dictionary.
CXML::CXML(CFMutableDictionaryRef dictionary, const QString& name, const CXML* parentNode)
    : CXML()
{
    IsPlist = true;
    Name = name;
    parent = parentNode;
    if (parentNode)
        m_depth = parentNode->m_depth + 1;
    if (dictionary) {
        RootPlistDictionary = std::move(dictionary);
        ParsePlist();
    } else {
        RootPlistDictionary = CFMutableDictionary::create();
    }
}

CXML::~CXML()
{
    *m_anchor = nullptr;
    // Release the subtree without recursion, so that a very deep tree cannot
    // exhaust the stack: children nobody else holds hand their own children
    // over before they go.
    std::vector<CXMLRef> pending(Containers.begin(), Containers.end());
    Containers.clear();
    while (!pending.empty()) {
        CXMLRef node = std::move(pending.back());
        pending.pop_back();
        // A child still held elsewhere keeps its subtree. Only a sole owner hands its children to
        // the list, so when node is dropped at the end of the pass it has no containers left and
        // its destructor does not recurse.
        if (node && node.use_count() == 1) {
            pending.insert(pending.end(), node->Containers.begin(), node->Containers.end());
            node->Containers.clear();
        }
    }
}

// ---- values ----

QString CXML::GetStringValue(const QString& key) const
{
    // Plist nodes store texts as given, while plain nodes store them escaped. Texts written by the
    // numeric, boolean and date setters are therefore read back raw only in plist mode.
    const QString* text = Values.find(key);
    if (!text)
        return {};
    return IsPlist ? *text : XMLModule::XMLUnEscape(*text);
}

QString CXML::GetStringValue(const QString& key, const QString& defaultValue) const
{
    // Tells an absent key from an empty one: a key stored with empty text returns empty, not the
    // default.
    if (!Values.contains(key))
        return defaultValue;
    return GetStringValue(key);
}

void CXML::SetStringValue(const QString& key, const QString& text)
{
    Values.insert(key, IsPlist ? text : XMLModule::XMLEscape(text));
}

qint32 CXML::GetIntegerValue(const QString& key) const
{
    // A missing key gives 0, the same as a stored text with no leading number such as "abc"; the
    // overload with a default changes only the missing case.
    const QString* text = Values.find(key);
    return text ? leadingInteger(*text) : 0;
}

qint32 CXML::GetIntegerValue(const QString& key, qint32 defaultValue) const
{
    const QString* text = Values.find(key);
    return text ? leadingInteger(*text) : defaultValue;
}

void CXML::SetIntegervalue(const QString& key, qint32 value)
{
    Values.insert(key, QString::number(value));
}

double CXML::GetDoubleValue(const QString& key) const
{
    const QString* text = Values.find(key);
    return text ? leadingNumber(*text) : 0.0;
}

double CXML::GetDoubleValue(const QString& key, double defaultValue) const
{
    const QString* text = Values.find(key);
    return text ? leadingNumber(*text) : defaultValue;
}

void CXML::SetDoubleValue(const QString& key, double value)
{
    Values.insert(key, formatDouble(value));
}

bool CXML::GetBooleanValue(const QString& key) const
{
    // Only the exact text "True" is true; "true", "1" or "TRUE" read as false.
    const QString* text = Values.find(key);
    return text && *text == QLatin1String("True");
}

bool CXML::getBooleanValue(const QString& key, bool defaultValue) const
{
    const QString* text = Values.find(key);
    // A present key with any text other than "True" gives false, not the default.
    return text ? *text == QLatin1String("True") : defaultValue;
}

void CXML::SetBooleanValue(const QString& key, bool value)
{
    Values.insert(key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void CXML::SetDate(const QString& key, const std::optional<Date>& date)
{
    // An empty optional deletes the key, so getDate then answers nullopt.
    if (!date) {
        Values.remove(key);
        return;
    }
    Values.insert(key, dateText(*date));
}

std::optional<Date> CXML::getDate(const QString& key) const
{
    const QString* text = Values.find(key);
    if (!text)
        return std::nullopt;
    // Splits at the first space into date and time; a text without a space has no time part, so
    // hour, minute and second are 0.
    const qsizetype space = text->indexOf(QLatin1Char(' '));
    const QStringView whole(*text);
    const QStringView datePart = space < 0 ? whole : whole.left(space);
    const QStringView timePart = space < 0 ? QStringView() : whole.mid(space + 1);
    const auto dateParts = datePart.split(QLatin1Char('/'));
    const auto timeParts = timePart.split(QLatin1Char(':'));
    // Missing or non-numeric parts read as 0, so any present text yields a date; a date part with
    // only two slash fields gets year 0.
    const auto part = [](const QList<QStringView>& parts, qsizetype i) {
        return i < parts.size() ? leadingInteger(parts[i]) : 0;
    };
    // Passes the year (third field) first, then the month and day, matching the month/day/year
    // order dateText writes.
    return Date(part(dateParts, 2), part(dateParts, 0), part(dateParts, 1), part(timeParts, 0), part(timeParts, 1), part(timeParts, 2));
}

Date CXML::getDate(const QString& key, const Date& defaultValue) const
{
    return getDate(key).value_or(defaultValue);
}

void CXML::removeObject(const QString& key)
{
    Values.remove(key);
}

// ---- containers ----

qsizetype CXML::containerIndex(const QString& name, qint32 ordinal) const
{
    // Ordinals count from 1 among children of that name only, and 0 or less finds nothing. With
    // children A, B, A, ordinal 2 of A is index 2.
    if (ordinal < 1)
        return -1;
    qint32 seen = 0;
    for (qsizetype i = 0; i < Containers.size(); ++i) {
        const CXMLRef& child = Containers[i];
        // Null children are skipped and never counted.
        if (child && child->Name == name && ++seen == ordinal)
            return i;
    }
    return -1;
}

CXMLRef CXML::GetContainer(const QString& name, qint32 ordinal) const
{
    const qsizetype at = containerIndex(name, ordinal);
    return at < 0 ? nullptr : Containers[at];
}

qint32 CXML::GetContainerCount(const QString& name) const
{
    qint32 count = 0;
    for (const CXMLRef& child : Containers) {
        if (child && child->Name == name)
            ++count;
    }
    return count;
}

void CXML::InsertContainer(const CXMLRef& child)
{
    if (!child)
        return;
    // Nothing prevents the same child being listed twice or under two parents; parent names
    // whichever node inserted it last.
    child->parent = this;
    Containers.append(child);
}

void CXML::removeContainer(const QString& name, qint32 ordinal)
{
    const qsizetype at = containerIndex(name, ordinal);
    if (at >= 0)
        Containers.removeAt(at);
}

void CXML::removeContainer(const CXMLRef& child)
{
    // Matches by pointer and removes only the first occurrence.
    const qsizetype at = Containers.indexOf(child);
    if (at >= 0)
        Containers.removeAt(at);
}

void CXML::ReplaceContainer(const QString& name, qint32 ordinal, const CXMLRef& child)
{
    if (!child)
        return;
    // A null child or an ordinal that names nothing leaves the list as it was. The replaced child
    // keeps its parent pointer.
    const qsizetype at = containerIndex(name, ordinal);
    if (at < 0)
        return;
    child->parent = this;
    Containers[at] = child;
}

// Copies the values and clones each child recursively with its parent set to the copy, dropping
// null children. The copy's own parent is the source's parent, although that node does not list
// the copy.
CXMLRef CXML::Clone() const
{
    auto copy = std::make_shared<CXML>();
    copy->Name = Name;
    copy->parent = parent;
    // The copy keeps the mode, so its accessors read the stored texts the way
    // the source's do.
    copy->IsPlist = IsPlist;
    copy->ValueBuffer = ValueBuffer;
    copy->Values = Values;
    copy->Containers.reserve(Containers.size());
    for (const CXMLRef& child : Containers) {
        if (!child)
            continue;
        CXMLRef childCopy = child->Clone();
        childCopy->parent = copy.get();
        copy->Containers.append(std::move(childCopy));
    }
    return copy;
}
