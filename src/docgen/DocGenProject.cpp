/*
 * Reads and writes a project's document settings as XML: a ModuleManager root whose Settings
 * attributes hold the options and whose Modules element lists Module entries with their details
 * and File children. Loading parses the whole text into an Element tree, then matches attribute
 * names in any letter case and ignores unknown ones. A file that cannot be read or parsed is
 * remembered as damaged, and the next save to that same path first renames it aside instead of
 * overwriting it. Saving builds the text by hand, escaping every value.
 */
#include "docgen/DocGenProject.h"

#include "core/TAVROError.h"
#include "core/modFSO.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cmath>
#include <vector>

namespace {

// A parsed element: just what the reader needs, in document order.
struct Element {
    QString name;
    QList<std::pair<QString, QString>> attributes;
    QString text; // all descendant text, as a DOM's text content
    std::vector<Element> children;

    // Matches the name exactly, letter case counting, and returns null when no child has it.
    const Element* firstChild(const QString& n) const
    {
        for (const Element& c : children)
            if (c.name == n)
                return &c;
        return nullptr;
    }
};

// Line ends inside text come back as single line feeds, as the XML standard has them.
QString normaliseLineEnds(QString s)
{
    // CR LF goes first so it becomes one line feed; replacing lone CRs first would turn "a\r\nb"
    // into "a\n\nb".
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// Expects the reader on a start element and consumes up to its end element; comments and
// processing instructions add nothing.
bool readElement(QXmlStreamReader& r, Element& e)
{
    e.name = r.name().toString();
    for (const QXmlStreamAttribute& a : r.attributes())
        e.attributes.append({a.qualifiedName().toString(), a.value().toString()});
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            Element child;
            if (!readElement(r, child))
                return false;
            // Child text is added too, so an element's text is that of its whole subtree.
            e.text += child.text;
            e.children.push_back(std::move(child));
        } else if (r.isCharacters()) {
            e.text += normaliseLineEnds(r.text().toString());
        } else if (r.isEndElement()) {
            return true;
        }
    }
    // The input ended or failed before this element's end tag.
    return false;
}

// The root element, or nothing when the text is not well-formed.
std::optional<Element> parse(const QString& text)
{
    QXmlStreamReader r(text);
    std::optional<Element> root;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            Element e;
            if (!readElement(r, e))
                break;
            root = std::move(e);
        }
    }
    // Any reader error discards even a complete root, so a truncated or malformed file yields
    // nothing.
    if (r.hasError() || !root)
        return std::nullopt;
    return root;
}

bool flag(const QString& v)
{
    // Only "yes" in any letter case is true; anything else, empty included, is false.
    return v.toLower() == QLatin1String("yes");
}

// A numeric text whose value, rounded as whole numbers are (half to even), is 1 or 2.
std::optional<qint32> option(const QString& v)
{
    bool ok = false;
    // E.g. "1.5" and "2.5" both round to 2, while "0.4" rounds to 0 and is refused, as is any text
    // that is not a number.
    const double d = v.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    const double r = std::nearbyint(d);
    if (r == 1 || r == 2)
        return static_cast<qint32>(r);
    return std::nullopt;
}

// Characters XML cannot carry at all are left out rather than making the file unreadable.
QString dropInvalid(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            if (c.unicode() != 0xFFFE && c.unicode() != 0xFFFF)
                out += c;
    return out;
}

QString escapeText(const QString& s)
{
    QString out = dropInvalid(s);
    // The ampersand is replaced first so the entities added next are not escaped a second time.
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

// Tabs and line ends are written as references: a reader turns them into blanks otherwise.
QString escapeAttribute(const QString& s)
{
    QString out = escapeText(s);
    // Values are written in double quotes, so the single quote needs no escaping.
    out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    out.replace(QLatin1Char('\t'), QStringLiteral("&#9;"));
    out.replace(QLatin1Char('\n'), QStringLiteral("&#10;"));
    out.replace(QLatin1Char('\r'), QStringLiteral("&#13;"));
    return out;
}

QString attribute(const char* name, const QString& value)
{
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), escapeAttribute(value));
}

QString yesNo(bool v)
{
    return v ? QStringLiteral("yes") : QStringLiteral("no");
}

QString element(const char* name, const QString& text)
{
    // An empty value becomes a self-closing tag, which reads back as empty text.
    if (text.isEmpty())
        return QStringLiteral("<%1/>").arg(QLatin1String(name));
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), escapeText(text));
}

} // namespace

QString DocGenProject::DocumentSettingsPath(const QString& userFolder, const QString& projectName)
{
    QString name = projectName;
    // Slashes of either kind become underscores so the name cannot reach into another folder; e.g.
    // "a/b" gives "a_b_documents.xml" in the user folder.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    name.remove(QChar(0));
    return modFSO::WithTrailingSeparator(userFolder) + name + QStringLiteral("_documents.xml");
}

QString DocGenProject::SetAsideName() const
{
    // Empty when the last load found nothing damaged.
    if (m_damagedPath.isEmpty())
        return {};
    QString name = m_damagedPath + QStringLiteral(".damaged");
    // Tries ".damaged", then ".damaged2", ".damaged3" and so on, so copies set aside earlier are
    // kept.
    for (int n = 2; QFile::exists(name); ++n)
        name = m_damagedPath + QStringLiteral(".damaged%1").arg(n);
    return name;
}

void DocGenProject::LoadDocumentSettings(const QString& path)
{
    // Cleared first so a good load forgets a damaged file seen before.
    m_damagedPath.clear();
    // A missing file is not damage: settings and modules stay as they were.
    if (!modFSO::FileExists(path))
        return;
    QString text;
    try {
        text = modFSO::ReadTextFile(path);
    } catch (...) {
        // A read failure marks the file damaged and still reaches the caller.
        m_damagedPath = path;
        throw;
    }
    const std::optional<Element> root = parse(text);
    // A bad root marks the file damaged and returns before anything changes, modules included.
    if (!root || root->name != QLatin1String("ModuleManager")) {
        m_damagedPath = path;
        return;
    }

    // Options whose attribute is absent, and an option value that is refused, keep their current
    // values.
    if (const Element* settings = root->firstChild(QStringLiteral("Settings"))) {
        for (const auto& [rawName, value] : settings->attributes) {
            const QString n = rawName.toLower();
            if (n == QLatin1String("currmodule"))
                m_currentModule = value;
            else if (n == QLatin1String("templatename"))
                m_templateName = value;
            else if (n == QLatin1String("generatename"))
                m_generateName = value;
            else if (n == QLatin1String("generatenamealt"))
                m_generateNameAlt = value;
            else if (n == QLatin1String("documentype"))
                m_documentType = value;
            else if (n == QLatin1String("option")) {
                if (auto o = option(value))
                    m_optionSelected = *o;
            } else if (n == QLatin1String("showsummary"))
                m_includeModuleSummary = flag(value);
            else if (n == QLatin1String("showsummaryperfile"))
                m_includeModuleSummaryPerFile = flag(value);
            else if (n == QLatin1String("ownernames"))
                m_includeOwnerNames = flag(value);
            else if (n == QLatin1String("encapsulateowner"))
                m_encapsOwnerNames = flag(value);
            else if (n == QLatin1String("encapsulateobject"))
                m_encapsObjects = flag(value);
            else if (n == QLatin1String("ownerowncol"))
                m_ownerInOwnCol = flag(value);
        }
    }

    // Cleared only after a good parse, so a file without a Modules element leaves the list empty.
    m_modules.Clear();
    const Element* modules = root->firstChild(QStringLiteral("Modules"));
    if (!modules)
        return;
    for (const Element& m : modules->children) {
        if (m.name != QLatin1String("Module"))
            continue;
        // Every Module entry adds a module, attributes or not, and its Index follows document
        // order.
        auto module = m_modules.Add();
        for (const auto& [rawName, value] : m.attributes) {
            const QString n = rawName.toLower();
            if (n == QLatin1String("name"))
                module->setName(value);
            else if (n == QLatin1String("project"))
                module->setProject(value);
            else if (n == QLatin1String("createdby"))
                module->setCreatedBy(value);
            else if (n == QLatin1String("createdon"))
                module->setCreatedOn(value);
        }
        if (const Element* e = m.firstChild(QStringLiteral("Description")))
            module->setDescription(e->text);
        if (const Element* e = m.firstChild(QStringLiteral("DevelopedBy")))
            module->setDevelopedBy(e->text);
        if (const Element* e = m.firstChild(QStringLiteral("PrimaryPath")))
            module->setPath(e->text);
        // A name repeated in another letter case is skipped here, since Add would raise on it.
        for (const Element& f : m.children)
            if (f.name == QLatin1String("File") && !module->Files().FileExitst(f.text))
                module->Files().Add(f.text);
    }
}

QString DocGenProject::SettingsText() const
{
    QString s = QStringLiteral("<ModuleManager><Settings");
    s += attribute("currmodule", m_currentModule);
    s += attribute("templatename", m_templateName);
    s += attribute("generatename", m_generateName);
    s += attribute("generatenamealt", m_generateNameAlt);
    s += attribute("documentype", m_documentType);
    // Reloading keeps this value only if it rounds to 1 or 2.
    s += attribute("option", QString::number(m_optionSelected));
    s += attribute("showsummary", yesNo(m_includeModuleSummary));
    s += attribute("showsummaryperfile", yesNo(m_includeModuleSummaryPerFile));
    s += attribute("ownernames", yesNo(m_includeOwnerNames));
    s += attribute("encapsulateowner", yesNo(m_encapsOwnerNames));
    s += attribute("encapsulateobject", yesNo(m_encapsObjects));
    s += attribute("ownerowncol", yesNo(m_ownerInOwnCol));
    s += QStringLiteral("/>");
    if (m_modules.Count() == 0) {
        s += QStringLiteral("<Modules/>");
    } else {
        s += QStringLiteral("<Modules>");
        for (const auto& m : m_modules) {
            s += QStringLiteral("<Module");
            s += attribute("name", m->Name());
            s += attribute("project", m->Project());
            s += attribute("createdby", m->CreatedBy());
            s += attribute("createdon", m->CreatedOn());
            s += QLatin1Char('>');
            s += element("Description", m->Description());
            s += element("DevelopedBy", m->DevelopedBy());
            s += element("PrimaryPath", m->Path());
            for (const auto& f : m->Files())
                s += element("File", f->FileName());
            s += QStringLiteral("</Module>");
        }
        s += QStringLiteral("</Modules>");
    }
    s += QStringLiteral("</ModuleManager>");
    return s;
}

void DocGenProject::SaveDocumentSettings(const QString& path)
{
    const QString text = SettingsText();
    // The file is set aside only when the last load marked this very path damaged and it still
    // exists; a failed rename raises before anything is written.
    if (m_damagedPath == path && QFile::exists(path)) {
        const QString aside = SetAsideName();
        if (!QFile::rename(path, aside))
            throw TAVROError(75, QStringLiteral("DocGenProject"),
                             QStringLiteral("%1: the damaged settings file could not be kept as %2").arg(path, aside));
    }
    // Cleared before writing so later saves to this path overwrite as usual.
    m_damagedPath.clear();
    modFSO::WriteTextFile(path, text);
}
