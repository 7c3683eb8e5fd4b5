/*
 * Turns the entries of a ScriptCreator into one T-SQL script text. BuildScript first reads each
 * scripted entry's create or alter text once. It uses readAhead's per-type bulk reads when
 * Hooks::readInBulk is set, and objectText reads what is still missing. When more than one object
 * is dropped it also reads the texts of the dropped ones. ScriptOrder then turns all these texts
 * into a create order and a drop order. The sections are written in a fixed sequence, each in one
 * of those orders, and each is framed only once it gets a statement. The text is gathered in
 * Result::text or handed to Hooks::output in pieces.
 */
#include "scripts/ScriptWriter.h"

#include "core/TAVROError.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/TAVROVSSItems.h"
#include "core/TAVROVersionedObject.h"
#include "core/modParser.h"
#include "model/TAVROPermissions.h"
#include "objects/TAVROObjectType.h"
#include "scripts/ScriptCreator.h"
#include "scripts/ScriptOrder.h"

#include <QSet>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// The frame's top and bottom rules: a slash and 64 asterisks, then a blank, 64 asterisks and a
// slash, so the asterisks of both line up.
const QString kOpen = u'/' + QString(64, u'*');
const QString kClose = u' ' + QString(64, u'*') + u'/';

void AppendLine(QString& buffer, const QString& line)
{
    buffer += line;
    buffer += kCrLf;
}

// The blanks that pad a title to width. This is never negative, so a title at or past width gets
// none and its line runs long; with width 49, a 14-character title such as "Create objects" gets
// 35 blanks.
QString fill(qsizetype width, const QString& title)
{
    return QString(std::max<qsizetype>(0, width - title.size()), u' ');
}

// Whether a text holds nothing but blanks, as trimmed() would leave it empty,
// without a copy of the text.
bool blankOnly(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

QString qualifiedName(const TAVROVersionedObject& o)
{
    return o.Owner().isEmpty() ? o.Name() : o.Owner() + u'.' + o.Name();
}

// A section's frame: what stands before its statements and after them.
void OpenSection(QString& script, const QString& title)
{
    AppendLine(script, kOpen);
    // " *** Start: " (12), the title padded to 49 and " ***" (4) make 65 characters, as long as
    // kOpen. The End line reaches the same total with its 10-character prefix and a width of 51.
    AppendLine(script, QStringLiteral(" *** Start: ") + title + fill(49, title) + QStringLiteral(" ***"));
    AppendLine(script, kClose);
    // The GO ends the batch of the frame's comment box, so the first statement starts a batch of
    // its own.
    AppendLine(script, QStringLiteral("GO"));
    AppendLine(script, QString());
}

void CloseSection(QString& script, const QString& title)
{
    AppendLine(script, kOpen);
    AppendLine(script, QStringLiteral(" *** End: ") + title + fill(51, title) + QStringLiteral(" ***"));
    AppendLine(script, kClose);
    AppendLine(script, QString());
    AppendLine(script, QStringLiteral("GO"));
    AppendLine(script, QString());
}

struct Section {
    QString key;
    QString title;
};

// A text read ahead for ObjectText, and the side it came from.
struct KnownText {
    QString text;
    // One of the SyncSide values once a text was found; the default 0 makes objectText read the
    // text itself.
    qint32 side = 0; // 0: none read, ObjectText reads it itself
};

const QString kCreateWord = QStringLiteral("CREATE");
const QString kAlterWord = QStringLiteral("ALTER");

// The texts ObjectText reads one object at a time, read per type of object:
// the latest stored versions in one store read, and for objects not in the
// store (and without a deleted file) the server's texts in one query. Whatever
// is not found so (another version, a file gone meanwhile, an encrypted or
// missing text, a closed connection) stays unread, for ObjectText.
QList<KnownText> readAhead(const QList<std::shared_ptr<ScriptCreatorObject>>& entries,
                           const std::function<bool(qsizetype)>& wanted)
{
    // One default entry per input. Only texts that were found overwrite it, so everything skipped
    // keeps side 0.
    QList<KnownText> out(entries.size());
    struct Group {
        std::shared_ptr<TAVROVSS> vss;
        std::shared_ptr<TAVROSQL> sql;
        const TAVROObjectType* type = nullptr;
        QList<qsizetype> store, server;
    };
    // The map groups entries by store connection, server connection and type, each group costing
    // one store read and one server query. The key compares raw pointers, and the Group holds the
    // shared pointers, so the connections stay alive through the reads.
    std::map<std::tuple<const TAVROVSS*, const TAVROSQL*, const TAVROObjectType*>, Group> groups;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto o = entries[i]->ScriptObject();
        // Skipped entries are left for objectText: those without an object, those the caller does
        // not want, those asking for a particular version (VersionNumber other than -1), and new
        // objects.
        if (!o || !wanted(i) || entries[i]->VersionNumber() != -1 || o->IsNew())
            continue;
        const TAVROObjectType* type = TAVROObjectType::FromCollectionType(o->ParentObjectType());
        const auto vss = o->ActiveVSSConnection();
        const auto sql = o->ActiveDBConnection();
        // Without a type or with a closed store connection nothing is read ahead, not even the
        // server's text, because the deleted-file check below needs the store.
        if (!type || !vss || !vss->ConnectionOpen())
            continue;
        Group& g = groups[{vss.get(), sql.get(), type}];
        g.vss = vss;
        g.sql = sql;
        g.type = type;
        // Stored objects go to the store list. Other objects go to the server list only when they
        // are on SQL Server and its connection is open.
        if (o->InVSS())
            g.store << i;
        else if (o->InSQL() && sql && sql->ConnectionOpen())
            g.server << i;
    }
    for (auto& [key, g] : groups) {
        const QString ext = g.type->VSSExt();
        if (!g.store.isEmpty()) {
            QStringList names;
            for (const qsizetype i : g.store)
                names << entries[i]->ScriptObject()->DBID() + ext;
            QHash<QString, QString> byName;
            // LatestContents is keyed by file name. Both sides are case-folded, so a file whose
            // name differs only in letter case still matches its DBID plus the extension.
            const QHash<QString, QString> texts = g.vss->LatestContents(names);
            for (auto it = texts.cbegin(); it != texts.cend(); ++it)
                byName.insert(it.key().toCaseFolded(), it.value());
            for (const qsizetype i : g.store) {
                const auto found = byName.constFind((entries[i]->ScriptObject()->DBID() + ext).toCaseFolded());
                if (found != byName.cend())
                    out[i] = {*found, SyncSideVSS};
            }
        }
        if (!g.server.isEmpty()) {
            // An object with a deleted file is scripted from that file.
            QSet<QString> deleted;
            // The listing that the existing comment treats as deleted files of this type, with
            // case-folded names. A server object whose DBID plus extension appears in it is left
            // unread, so objectText scripts it from the store.
            const auto files = g.vss->Items(QStringLiteral("*") + ext, true, true);
            for (const auto& item : *files)
                deleted.insert(item->Name().toCaseFolded());
            // GetObjectTexts is keyed by DBID, and the lookup below is exact, unlike the
            // case-folded store lookup.
            const QHash<QString, QString> texts = g.sql->GetObjectTexts(g.type->XTypes());
            for (const qsizetype i : g.server) {
                const QString id = entries[i]->ScriptObject()->DBID();
                const auto found = texts.constFind(id);
                if (found != texts.cend() && !deleted.contains((id + ext).toCaseFolded()))
                    out[i] = {*found, SyncSideSQL};
            }
        }
    }
    return out;
}

// The permission statements of the entries' objects, each as CreateScript
// gives it on the list GetPermissions reads, read in a few statements per
// connection for all types. By entry; none where nothing was read.
QList<std::optional<QString>> permissionsAhead(const QList<std::shared_ptr<ScriptCreatorObject>>& entries)
{
    // Every entry starts as nullopt; an entry that is skipped or not found stays so, and
    // BuildScript then reads its permissions one object at a time.
    QList<std::optional<QString>> out(entries.size());
    // The nested std::maps iterate connections and types in key order, and the second loop over
    // types below walks them in the same order as the first.
    std::map<const TAVROSQL*, std::map<const TAVROObjectType*, QList<qsizetype>>> groups;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto o = entries[i]->ScriptObject();
        // Only created objects count, and only when they exist on SQL Server, are not new and
        // report permissions.
        if (!o || entries[i]->Action() != ScriptActionCreate || !o->InSQL() || o->IsNew() || !o->HasPermissions())
            continue;
        const TAVROObjectType* type = TAVROObjectType::FromCollectionType(o->ParentObjectType());
        const auto sql = o->ActiveDBConnection();
        if (type && sql && sql->ConnectionOpen())
            groups[sql.get()][type] << i;
    }
    for (const auto& [connection, types] : groups) {
        // The connection's shared pointer comes from the first entry of its first type group;
        // every index in the group was filed under this same pointer.
        const auto sql = entries[types.begin()->second.front()]->ScriptObject()->ActiveDBConnection();
        QList<TAVROPermissions::ScriptRequest> requests;
        for (const auto& [type, indexes] : types) {
            // One request per type, carrying the type's execute-only and exec-and-ref flags. Ids,
            // names and owners are appended in parallel, one of each per entry index.
            TAVROPermissions::ScriptRequest request{
                {{}, type->ObjectPermissionExecuteOnly(), type->ObjectPermissionExecAndRefOnly()}, {}, {}};
            for (const qsizetype i : indexes) {
                const auto o = entries[i]->ScriptObject();
                request.objects.ids << o->DBID();
                request.names << o->Name();
                request.owners << o->Owner();
            }
            requests.append(request);
        }
        // scripts is read as one list per request, in request order, each holding one string per
        // object in the order the objects were added. scripts[r][k] therefore belongs to entry
        // indexes[k] of the r-th type.
        const QList<QStringList> scripts = TAVROPermissions::ScriptMany(sql, requests);
        qsizetype r = 0;
        for (const auto& [type, indexes] : types) {
            for (qsizetype k = 0; k < indexes.size(); ++k)
                out[indexes[k]] = scripts[r][k];
            ++r;
        }
    }
    return out;
}

} // namespace

// All and Custom scripts come from a list. They get PREDROP only with dropObjects and never get
// UPDATE or DROP. All with dropping and no permissions gives PREDROP, ADD, SAVE; any other type
// with permissions gives ADD, UPDATE, DROP, PERMISSIONS, SAVE.
QStringList ScriptWriter::StepKeys(qint32 scriptType, bool dropObjects, bool createPermission)
{
    const bool listType = scriptType == ScriptTypeAll || scriptType == ScriptTypeCustom;
    QStringList keys;
    if (listType && dropObjects)
        keys << QStringLiteral("PREDROP");
    keys << QStringLiteral("ADD");
    if (!listType)
        keys << QStringLiteral("UPDATE") << QStringLiteral("DROP");
    if (createPermission)
        keys << QStringLiteral("PERMISSIONS");
    keys << QStringLiteral("SAVE");
    return keys;
}

QString ScriptWriter::StepCaption(const QString& stepKey)
{
    if (stepKey == u"PREDROP")
        return QStringLiteral("Create script to drop objects");
    if (stepKey == u"ADD")
        return QStringLiteral("Create Script to Create Objects");
    if (stepKey == u"UPDATE")
        return QStringLiteral("Create script to alter Objects");
    if (stepKey == u"DROP")
        return QStringLiteral("Create script to drop Objects");
    if (stepKey == u"PERMISSIONS")
        return QStringLiteral("Create script to mirror object permissions");
    if (stepKey == u"SAVE")
        return QStringLiteral("Save script to script file");
    // An unknown key gives an empty caption.
    return {};
}

QString ScriptWriter::Header(const QDateTime& created)
{
    // " ***", 58 blanks and "***" make 65 characters. The date line reaches the same length: a
    // 26-character lead, the 19-character date, 17 blanks and "***".
    const QString blank = QStringLiteral(" ***") + QString(58, u' ') + QStringLiteral("***");
    QString h;
    AppendLine(h, kOpen);
    AppendLine(h, blank);
    AppendLine(h, QStringLiteral(" ***       The Script file was created using                  ***"));
    AppendLine(h, QStringLiteral(" ***               TAVRO v2.0 professional                    ***"));
    AppendLine(h, blank);
    AppendLine(h, QStringLiteral(" ***       Date Created:  ") + created.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
                      QString(17, u' ') + QStringLiteral("***"));
    AppendLine(h, blank);
    AppendLine(h, kClose);
    return h;
}

QString ScriptWriter::ObjectText(const ScriptCreatorObject& entry, bool alter, QString* notice)
{
    // Nothing read ahead: side 0 makes objectText read the text itself.
    return objectText(entry, alter, notice, {}, 0);
}

QString ScriptWriter::objectText(const ScriptCreatorObject& entry, bool alter, QString* notice, const QString& read,
                                 qint32 readSide)
{
    const auto o = entry.ScriptObject();
    if (!o)
        return {};
    // A text read ahead, as GetContent gives it.
    const auto asRead = [&] { return alter ? modParser::ReplaceFirstKeyword(read, kCreateWord, kAlterWord) : read; };
    QString text;
    QString why;
    // A read-ahead side decides the source by itself. With nothing read, stored or deleted objects
    // take the store and other objects take the server.
    if (readSide == SyncSideVSS || (readSide == 0 && (o->InVSS() || o->IsDeleted()))) {
        text = readSide == SyncSideVSS ? asRead() : o->GetContent(SyncSideVSS, entry.VersionNumber(), alter);
        // A text of blanks only counts as unreadable. A positive version number is named, so
        // version 3 gives "version 3 of its stored file could not be read"; -1 or 0 gives the
        // general wording.
        if (blankOnly(text))
            why = entry.VersionNumber() > 0
                      ? QStringLiteral("version %1 of its stored file could not be read").arg(entry.VersionNumber())
                      : QStringLiteral("its stored file could not be read");
    } else if (o->InSQL()) {
        // Not in the store yet: the server's text is all there is.
        try {
            // Only the encrypted-text error becomes a notice. Any other TAVROError, like any error
            // of the store branch, leaves objectText and so BuildScript.
            text = readSide == SyncSideSQL ? asRead() : o->GetContent(SyncSideSQL, -1, alter);
            if (blankOnly(text))
                why = QStringLiteral("it has no stored file and SQL Server gave no text");
        } catch (const TAVROError& e) {
            if (e.number() != TAVROSQL::kEncryptedText)
                throw;
            why = QStringLiteral("it has no stored file and its text is encrypted on SQL Server");
        }
    } else {
        why = QStringLiteral("it has no stored file and is not in SQL Server");
    }
    // For example "dbo.P was left out: it has no stored file and is not in SQL Server." is stored
    // when a notice pointer is given. The empty result makes BuildScript skip the object.
    if (!why.isEmpty()) {
        if (notice)
            *notice = qualifiedName(*o) + QStringLiteral(" was left out: ") + why + u'.';
        return {};
    }
    return text;
}

std::optional<ScriptWriter::ParseFailure>
ScriptWriter::FirstFailingBatch(const QString& script, const std::function<QString(const QString&)>& parse)
{
    // The whole script is parsed first; only when that fails are the batches parsed, one at a
    // time.
    const QString whole = parse(script);
    if (whole.isEmpty())
        return std::nullopt;
    std::vector<modParser::BatchRange> ranges;
    modParser::SplitBatches(QStringView(script), ranges);
    qint32 number = 0;
    for (const modParser::BatchRange& r : ranges) {
        const QString batch = script.mid(r.from, r.length);
        // Blank batches are not counted. With batches that are blank, good and then failing, the
        // result names batch 2.
        if (batch.trimmed().isEmpty())
            continue;
        ++number;
        const QString error = parse(batch);
        if (!error.isEmpty()) {
            // The batch's first line that holds more than blanks.
            qsizetype first = r.from;
            while (first < r.from + r.length && script[first].isSpace())
                ++first;
            return ParseFailure{number, qint32(QStringView(script).left(first).count(u'\n') + 1), error};
        }
    }
    // No batch fails alone: the script as a whole is what the server refuses.
    return ParseFailure{0, 0, whole};
}

ScriptWriter::Result ScriptWriter::BuildScript(const ScriptCreator& creator, qint32 scriptType,
                                               const QDateTime& created, const Hooks& hooks)
{
    Result result;
    // Entry indexes are the common key of texts, notices, known, items and both orders.
    const auto& entries = creator.ObjectsToScript().NewEnum();
    const QStringList keys = StepKeys(scriptType, creator.DropObjects(), creator.CreatePermission());
    const Section sections[] = {
        {QStringLiteral("PREDROP"), QStringLiteral("Drop all objects if they exist")},
        {QStringLiteral("ADD"), QStringLiteral("Create objects")},
        {QStringLiteral("UPDATE"), QStringLiteral("Update objects")},
        {QStringLiteral("DROP"), QStringLiteral("Drop objects")},
        {QStringLiteral("PERMISSIONS"), QStringLiteral("Set Permissions for Added objects")},
    };

    // The texts the script creates and alters from, read once: they are the
    // statements and they tell the order.
    const qsizetype n = entries.size();
    QStringList texts(n);
    QStringList notices(n);
    const bool preDrop = keys.contains(QStringLiteral("PREDROP"));
    // With PREDROP every entry with an object is dropped; without it, only Drop entries are, and
    // only when the run has a DROP step.
    const auto dropped = [&](qsizetype i) {
        return entries[i]->ScriptObject() &&
               (preDrop || (entries[i]->Action() == ScriptActionDrop && keys.contains(QStringLiteral("DROP"))));
    };
    // Only entries whose action has a step in this run get a create or alter text.
    const auto scripted = [&](qsizetype i) {
        return (entries[i]->Action() == ScriptActionCreate && keys.contains(QStringLiteral("ADD"))) ||
               (entries[i]->Action() == ScriptActionAlter && keys.contains(QStringLiteral("UPDATE")));
    };
    // Without bulk reads, known holds n default entries with side 0, so objectText reads every
    // text itself.
    const QList<KnownText> known = hooks.readInBulk ? readAhead(entries, scripted) : QList<KnownText>(n);
    for (qsizetype i = 0; i < n; ++i) {
        const auto& entry = entries[i];
        if (!entry->ScriptObject())
            continue;
        // An empty texts[i] means the object is left out, and notices[i] then says why.
        if (scripted(i))
            texts[i] = objectText(*entry, entry->Action() == ScriptActionAlter, &notices[i], known[i].text,
                                  known[i].side);
    }
    // Objects that are only dropped are read just to order their drops.
    qsizetype dropCount = 0;
    for (qsizetype i = 0; i < n; ++i)
        dropCount += dropped(i) ? 1 : 0;
    // Ordering needs two drops at least; with none or one, nothing more is read.
    if (dropCount > 1) {
        for (qsizetype i = 0; i < n; ++i) {
            // Create entries are skipped, because whatever text they have came from the read
            // above.
            if (!texts[i].isEmpty() || !dropped(i) || entries[i]->Action() == ScriptActionCreate)
                continue;
            const auto o = entries[i]->ScriptObject();
            // Any std::exception leaves the text empty, so ScriptOrder finds no references from
            // this object.
            try {
                if (o->InVSS() || o->IsDeleted())
                    texts[i] = o->GetContent(SyncSideVSS, entries[i]->VersionNumber(), false);
                else if (o->InSQL())
                    texts[i] = o->GetContent(SyncSideSQL, -1, false);
            } catch (const std::exception&) {
                // Unreadable: dropped in the order it was collected.
            }
        }
    }
    // One item per entry, including entries without an object, which get an empty owner, name and
    // text. Item indexes therefore equal entry indexes, and the orders index entries directly.
    QList<ScriptOrder::Item> items;
    items.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const auto o = entries[i]->ScriptObject();
        items.append({o ? o->Owner() : QString(), o ? o->Name() : QString(), texts[i]});
    }
    // The references are computed once and serve both orders.
    const QList<QList<int>> references = ScriptOrder::References(items);
    const QList<int> createOrder = ScriptOrder::CreateOrder(references);
    const QList<int> dropOrder = ScriptOrder::DropOrder(references);

    // Written in place into one buffer: the header, then each section that has statements.
    // With an output the buffer is handed on whenever it holds a piece's worth, and
    // reused: the script is never in memory whole.
    QString script = Header(created) + kCrLf + kCrLf;
    constexpr qsizetype kPiece = qsizetype(1) << 17;
    // Twice a piece is reserved, because the buffer is handed on only after a statement takes it
    // past kPiece (131072 characters). A single longer statement still grows the buffer.
    if (hooks.output) {
        script.reserve(2 * kPiece);
    } else {
        // The estimate is the header plus all texts plus 1024 per entry and one more. For example,
        // 100 entries with 500000 characters of text reserve the header's size plus 603424.
        qsizetype expected = script.size();
        for (const QString& t : texts)
            expected += t.size();
        // Room for each object's drop, GO lines and permissions: too little
        // would copy the whole script once more, and room never written costs
        // no memory.
        script.reserve(expected + (n + 1) * 1024);
    }
    // An exception thrown by output leaves BuildScript from here.
    const auto handOn = [&] {
        hooks.output(script);
        script.resize(0);
    };
    // Sections follow the array's fixed order, and keys only decides which of them appear. SAVE
    // has no section, because that step belongs to the caller.
    for (const Section& s : sections) {
        if (!keys.contains(s.key))
            continue;
        if (hooks.nextStep)
            hooks.nextStep(s.key);
        // Each section walks all n entries in its order, whether or not an entry adds a statement,
        // so n is its maximum.
        if (hooks.setProgressMax)
            hooks.setProgressMax(static_cast<qint32>(n));
        if (hooks.showProgress)
            hooks.showProgress(0);
        const bool dropping = s.key == u"PREDROP" || s.key == u"DROP";
        // The permissions of all objects read at once, unless the caller writes them.
        QList<std::optional<QString>> readPermissions;
        // Permissions are read in bulk once per PERMISSIONS section, only when no permissionScript
        // hook is set and bulk reads are on.
        if (s.key == u"PERMISSIONS" && !hooks.permissionScript && hooks.readInBulk)
            readPermissions = permissionsAhead(entries);
        // The section's frame opens with its first statement: an empty section is left out.
        bool opened = false;
        qint32 progress = 0;
        // Both drop sections walk the drop order; every other section walks the create order.
        for (const int i : dropping ? dropOrder : createOrder) {
            const auto& entry = entries[i];
            const auto o = entry->ScriptObject();
            QString statement;
            bool take = false;
            if (o) {
                // PREDROP drops every entry with an object, whatever its action.
                if (s.key == u"PREDROP") {
                    take = true;
                    statement = o->DropScript();
                } else if ((s.key == u"ADD" && entry->Action() == ScriptActionCreate) ||
                           (s.key == u"UPDATE" && entry->Action() == ScriptActionAlter)) {
                    take = true;
                    statement = texts[i];
                    if (!notices[i].isEmpty())
                        result.notices << notices[i];
                } else if (s.key == u"DROP" && entry->Action() == ScriptActionDrop) {
                    take = true;
                    statement = o->DropScript();
                } else if (s.key == u"PERMISSIONS" && entry->Action() == ScriptActionCreate) {
                    take = true;
                    // A hook always wins. Otherwise a bulk-read statement is used when one exists;
                    // the size check covers the empty list of a run without bulk reads.
                    if (hooks.permissionScript) {
                        statement = hooks.permissionScript(*o);
                    } else if (i < readPermissions.size() && readPermissions[i]) {
                        statement = *readPermissions[i];
                    } else if (o->InSQL()) {
                        // A null permission list leaves the statement empty, so the object adds
                        // nothing to this section.
                        if (const auto permissions = o->GetPermissions(false))
                            statement = permissions->CreateScript(o->Name(), o->Owner());
                    }
                }
            }
            // Never an empty statement: an object without text is left out.
            if (take && !statement.isEmpty()) {
                if (!opened)
                    OpenSection(script, s.title);
                opened = true;
                AppendLine(script, statement);
                // Every statement is a batch of its own, ended by GO and an empty line.
                AppendLine(script, QStringLiteral("GO"));
                AppendLine(script, QString());
                // The check comes only after a whole statement, so pieces end at statement
                // boundaries.
                if (hooks.output && script.size() >= kPiece)
                    handOn();
            }
            ++progress;
            if (hooks.showProgress)
                hooks.showProgress(progress);
            // interrupted is asked after every entry, including entries that add nothing. On true
            // the build returns at once: the Result has the notices so far and no text, the open
            // section is not closed, and nothing more is handed to output.
            if (hooks.interrupted && hooks.interrupted()) {
                result.interrupted = true;
                return result;
            }
        }
        if (opened)
            CloseSection(script, s.title);
    }
    // The rest of the buffer is handed on, even when it is empty.
    if (hooks.output)
        handOn();
    else
        result.text = std::move(script);
    return result;
}
