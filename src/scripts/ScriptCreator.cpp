/*
 * Keeps the 1-based list of objects to script, and reads and writes the per-project settings as a
 * one-line XML text. SettingsText builds a ScriptCreator root with Settings, Database and VSS
 * children, taking their attributes from the generator's fields and its connection object.
 * ReadSettingsText parses the whole text before it assigns any field, so a malformed or foreign
 * text leaves every setting as it was. Loading and saving go through modFSO, and
 * ScriptSettingsPath names the file from a folder and a project name.
 */
#include "scripts/ScriptCreator.h"

#include "core/TAVROError.h"
#include "core/TAVROSQL.h"
#include "core/modDateText.h"
#include "core/modFSO.h"

#include <QXmlStreamReader>

#include <cmath>

namespace {

// The source name given with each TAVROError raised in this file.
const QString kSource = QStringLiteral("ScriptCreator");

QString flag(bool v)
{
    return v ? QStringLiteral("yes") : QStringLiteral("no");
}

// Only the exact lowercase "yes" that flag writes counts as true; "Yes" or "true" read as false.
bool isYes(QStringView v)
{
    return v == u"yes";
}

// Attribute value escaped so that it reads back unchanged, line ends and
// tabs included.
QString escaped(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (const QChar c : v) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        // Line ends and tabs become character references because an XML parser turns literal ones
        // in attribute values into spaces; "a\nb" is written as "a&#10;b".
        case '\r': out += QStringLiteral("&#13;"); break;
        case '\n': out += QStringLiteral("&#10;"); break;
        case '\t': out += QStringLiteral("&#9;"); break;
        default: out += c;
        }
    }
    return out;
}

void SetAttribute(QString& element, const QString& name, const QString& value)
{
    // Appends ` name="value"` to a start tag that is still open; the caller closes it with "/>".
    element += u' ' + name + QStringLiteral("=\"") + escaped(value) + u'"';
}

// "4.4" -> 4, ties to the even number; 0 for anything not a number.
qint32 optionValue(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // The magnitude limit keeps the cast inside qint32; "1e12" gives 0, and "  3.6 " is trimmed
    // and gives 4.
    if (!ok || !std::isfinite(v) || std::abs(v) > 1e9)
        return 0;
    return static_cast<qint32>(std::nearbyint(v)); // default rounding mode: half to even
}

bool isDate(const QString& text)
{
    return modDateText::ParseGeneralDate(text).isValid();
}

} // namespace

// ---- ScriptCreatorObjects ----

std::shared_ptr<ScriptCreatorObject> ScriptCreatorObjects::Add()
{
    auto item = std::make_shared<ScriptCreatorObject>();
    m_items.append(item);
    // The index is set after the append, so Count already includes the new item: the first Add
    // gives 1, the third gives 3.
    item->setIndex(Count()); // the others keep theirs
    return item;
}

void ScriptCreatorObjects::checkIndex(qint32 index) const
{
    // An empty list rejects every index, since Count is 0.
    if (index < 1 || index > Count())
        throw TAVROError(9, kSource, QStringLiteral("Subscript out of range"));
}

std::shared_ptr<ScriptCreatorObject> ScriptCreatorObjects::Item(qint32 index) const
{
    checkIndex(index);
    return m_items.at(index - 1);
}

void ScriptCreatorObjects::Remove(qint32 index)
{
    checkIndex(index);
    m_items.removeAt(index - 1);
    // The later items move down by one: removing item 2 of 3 makes the old item 3 index 2.
    Reindex();
}

void ScriptCreatorObjects::Reindex()
{
    qint32 i = 0;
    for (const auto& item : m_items)
        item->setIndex(++i);
}

// ---- ScriptCreator ----

ScriptCreator::ScriptCreator()
    : m_sql(std::make_shared<TAVROSQL>())
{
}

ScriptCreator::~ScriptCreator() = default;

QString ScriptCreator::SettingsText() const
{
    QString settings = QStringLiteral("<Settings");
    SetAttribute(settings, QStringLiteral("option"), QString::number(m_option));
    SetAttribute(settings, QStringLiteral("filename"), m_fileName);
    SetAttribute(settings, QStringLiteral("dropobjects"), flag(m_dropObjects));
    SetAttribute(settings, QStringLiteral("createpermission"), flag(m_createPermission));
    QString database = QStringLiteral("<Database");
    SetAttribute(database, QStringLiteral("server"), m_sql->Server());
    // Only the server, user name, auth flag and database are written; no password attribute is
    // written.
    SetAttribute(database, QStringLiteral("username"), m_sql->UserName());
    SetAttribute(database, QStringLiteral("usewinauth"), flag(m_sql->UseWinNTAuth()));
    SetAttribute(database, QStringLiteral("database"), m_sql->Database());
    QString vss = QStringLiteral("<VSS");
    SetAttribute(vss, QStringLiteral("from"), m_vssStart);
    SetAttribute(vss, QStringLiteral("until"), m_vssEnd);
    SetAttribute(vss, QStringLiteral("today"), flag(m_vssIsToday));
    // The result reads <ScriptCreator><Settings …/><Database …/><VSS …/></ScriptCreator>, with
    // each attribute value escaped.
    return QStringLiteral("<ScriptCreator>") + settings + QStringLiteral("/>") + database + QStringLiteral("/>") +
           vss + QStringLiteral("/></ScriptCreator>");
}

void ScriptCreator::SaveDocumentSettings(const QString& path) const
{
    modFSO::WriteTextFile(path, SettingsText());
}

void ScriptCreator::LoadDocumentSettings(const QString& path)
{
    // A missing file returns quietly and keeps the current settings.
    if (!modFSO::FileExists(path))
        return;
    ReadSettingsText(modFSO::ReadTextFile(path));
}

void ScriptCreator::ReadSettingsText(const QString& text)
{
    // Parse the whole text first: a malformed file changes nothing.
    struct Element {
        QString name;
        QXmlStreamAttributes attributes;
    };
    QList<Element> children;
    QXmlStreamReader xml(text);
    int depth = 0;
    bool rootOk = false;
    // depth counts the open elements: rootOk comes from the first element's name, and only its
    // direct children are kept, so deeper elements are ignored.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (depth == 1)
                rootOk = xml.name() == u"ScriptCreator";
            else if (depth == 2 && rootOk)
                children.append({xml.name().toString(), xml.attributes()});
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    // Returning here, before any field is assigned, is what makes a bad text change nothing.
    if (xml.hasError() || !rootOk)
        return;

    // When a child name repeats, only its first element is read.
    auto first = [&](QStringView name) -> const Element* {
        for (const Element& e : children)
            if (e.name == name)
                return &e;
        return nullptr;
    };
    if (const Element* e = first(u"Settings")) {
        for (const QXmlStreamAttribute& a : e->attributes) {
            // Attribute names are lowercased, so "FileName" matches, but the element names above
            // must match exactly.
            const QString name = a.qualifiedName().toString().toLower();
            const QString value = a.value().toString();
            if (name == u"filename") {
                m_fileName = value;
            } else if (name == u"dropobjects") {
                m_dropObjects = isYes(value);
            } else if (name == u"createpermission") {
                m_createPermission = isYes(value);
            } else if (name == u"option") {
                const qint32 v = optionValue(value);
                // An option outside 1..4 keeps the old value: "7" is dropped, and so is "abc",
                // which reads as 0.
                if (v >= 1 && v <= 4)
                    m_option = v;
            }
        }
    }
    if (const Element* e = first(u"Database")) {
        for (const QXmlStreamAttribute& a : e->attributes) {
            const QString name = a.qualifiedName().toString().toLower();
            const QString value = a.value().toString();
            if (name == u"server")
                m_sql->setServer(value);
            else if (name == u"username")
                m_sql->setUserName(value);
            else if (name == u"database")
                m_sql->setDatabase(value);
            else if (name == u"usewinauth")
                m_sql->setUseWinNTAuth(isYes(value));
        }
    }
    if (const Element* e = first(u"VSS")) {
        for (const QXmlStreamAttribute& a : e->attributes) {
            const QString name = a.qualifiedName().toString().toLower();
            const QString value = a.value().toString();
            // A from or until value that does not parse as a date leaves the stored one unchanged.
            if (name == u"from" && isDate(value))
                m_vssStart = value;
            else if (name == u"until" && isDate(value))
                m_vssEnd = value;
            else if (name == u"today")
                m_vssIsToday = isYes(value);
        }
    }
}

QString ScriptCreator::ScriptSettingsPath(const QString& userFolder, const QString& projectName)
{
    QString name = projectName;
    // Separators and NUL become "_", so "a/b" yields "a_b_scripts.xml" inside userFolder.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    name.replace(QChar(0), QLatin1Char('_'));
    return modFSO::WithTrailingSeparator(userFolder) + name + QStringLiteral("_scripts.xml");
}
