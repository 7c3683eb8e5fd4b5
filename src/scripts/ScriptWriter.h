#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

class ScriptCreator;
class ScriptCreatorObject;
class TAVROVersionedObject;

// Turns the entries a collector left in a ScriptCreator into the text of a
// T-SQL script: a header box, then up to five framed sections, every
// statement followed by a "GO" line. Lines end with CR LF.
class ScriptWriter {
public:
    // Progress of the build, as the wizard shows it. Every member is optional.
    struct Hooks {
        std::function<void(const QString& stepKey)> nextStep;
        std::function<void(qint32 max)> setProgressMax;
        std::function<void(qint32 value)> showProgress;
        // Asked after every entry of every section; true stops the build.
        std::function<bool()> interrupted;
        // The permission statements of a created object; by default those of
        // its full permission list as SQL Server holds it.
        std::function<QString(TAVROVersionedObject&)> permissionScript;
        // The texts and permissions of many objects are read per type in a
        // few statements; false reads them one object at a time (the same
        // script, slower: what the bulk reads are checked against).
        bool readInBulk = true;
        // Takes the script in pieces, in order, as it is built (each piece ends
        // with a line end); Result::text then stays empty. A piece is valid only
        // for the call. What it raises ends the build.
        std::function<void(QStringView piece)> output;
    };

    struct Result {
        QString text; // empty when Hooks::output took the script
        // One line per object left out of the script, and why.
        QStringList notices;
        bool interrupted = false;
    };

    // The step keys of a run, in order: PREDROP, ADD, UPDATE, DROP,
    // PERMISSIONS (those that apply to the type and options), then SAVE.
    static QStringList StepKeys(qint32 scriptType, bool dropObjects, bool createPermission);
    static QString StepCaption(const QString& stepKey);

    // Builds the script; the header carries `created`. The SAVE step is the
    // caller's: it writes the text after asking `interrupted` once more.
    static Result BuildScript(const ScriptCreator& creator, qint32 scriptType, const QDateTime& created,
                              const Hooks& hooks);
    static Result BuildScript(const ScriptCreator& creator, qint32 scriptType, const QDateTime& created)
    {
        return BuildScript(creator, scriptType, created, Hooks());
    }

    static QString Header(const QDateTime& created);

    // The first batch of a script that the server cannot parse.
    struct ParseFailure {
        qint32 batch = 0; // from 1, counting the batches that hold statements; 0: the whole script
        qint32 line = 0;  // the batch's first line in the script, from 1
        QString error;
    };
    // Asks `parse` (the server's parse-only run: "" when a text parses, else
    // its error) about the whole script, and when that fails about each batch
    // until one fails. None when the whole script parses.
    static std::optional<ParseFailure> FirstFailingBatch(const QString& script,
                                                         const std::function<QString(const QString&)>& parse);

    // The text to create (or, with alter, to alter) the entry's object: the
    // stored version, or for an object without a store file its SQL Server
    // text. "" when there is no text; `notice` then says why.
    static QString ObjectText(const ScriptCreatorObject& entry, bool alter, QString* notice);

private:
    // ObjectText with the latest CREATE text already read from readSide (a
    // SyncSideCode; 0: nothing read, it reads the text itself).
    static QString objectText(const ScriptCreatorObject& entry, bool alter, QString* notice, const QString& read,
                              qint32 readSide);
};
