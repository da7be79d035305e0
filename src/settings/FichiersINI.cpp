#include "FichiersINI.h"

#include "platform/Files.h"
#include "shell/Cp1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QStringList>

namespace {

const QString kFileName = QStringLiteral("Trivane.ini");

struct IniText {
    QStringList lines;
    bool exists = false;
    bool readable = true;
};

// The file as lines, without their line ends. LF-only and CR LF files read
// alike; every byte survives the Windows-1252 round trip, so lines we do not
// touch go back exactly as they came.
IniText Read(const QString &file)
{
    IniText ini;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ini.exists = f.exists();
        ini.readable = !ini.exists;
        return ini;
    }
    ini.exists = true;
    const QString text = FromCp1252(f.readAll());
    if (f.error() != QFileDevice::NoError) {
        ini.readable = false;
        return ini;
    }
    if (text.isEmpty())
        return ini;
    ini.lines = text.split(QLatin1Char('\n'));
    // A final line break ends the last line; it does not start an empty one.
    if (ini.lines.last().isEmpty())
        ini.lines.removeLast();
    for (QString &line : ini.lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return ini;
}

// The settings are read before every lookup, thousands of times in a batch:
// the last text read of each file is kept while the file's size and times
// stay the same (one stat instead of an open and a read). Any change made by
// another program moves them, and a write of ours drops the entry.
using Stamp = Files::Stamp;

struct CachedText {
    Stamp stamp;
    IniText text;
    quint64 generation = 0;              // tells one cached text from the next
    QHash<QString, QStringList> lookups; // answers already found in this text
};

quint64 g_generation = 0;

QMutex g_cacheMutex;
QHash<QString, CachedText> g_cache;

void Forget(const QString &file)
{
    const QMutexLocker lock(&g_cacheMutex);
    g_cache.remove(file);
}

// *generation: the cached text's, 0 when the text was not cached.
IniText Load(const QString &file, quint64 *generation = nullptr)
{
    if (generation)
        *generation = 0;
    Stamp stamp;
    if (!Files::StampOf(file, &stamp)) {
        Forget(file);
        return Read(file);
    }
    {
        const QMutexLocker lock(&g_cacheMutex);
        const auto it = g_cache.constFind(file);
        if (it != g_cache.constEnd() && it->stamp == stamp) {
            if (generation)
                *generation = it->generation;
            return it->text;
        }
    }
    // Taken before the read: a change during it leaves a stamp that no longer
    // matches, so the next call reads again.
    IniText ini = Read(file);
    const QMutexLocker lock(&g_cacheMutex);
    if (ini.exists && ini.readable) {
        const quint64 id = ++g_generation;
        g_cache.insert(file, CachedText{stamp, ini, id, {}});
        if (generation)
            *generation = id;
    } else {
        g_cache.remove(file);
    }
    return ini;
}

// An answer found earlier in the same cached text, if any.
bool RecallLookup(const QString &file, quint64 generation, const QString &key, QStringList *values)
{
    if (generation == 0)
        return false;
    const QMutexLocker lock(&g_cacheMutex);
    const auto it = g_cache.constFind(file);
    if (it == g_cache.constEnd() || it->generation != generation)
        return false;
    const auto found = it->lookups.constFind(key);
    if (found == it->lookups.constEnd())
        return false;
    *values = *found;
    return true;
}

void RememberLookup(const QString &file, quint64 generation, const QString &key, const QStringList &values)
{
    if (generation == 0)
        return;
    const QMutexLocker lock(&g_cacheMutex);
    const auto it = g_cache.find(file);
    // A handful of distinct questions are ever asked; the bound is a guard.
    if (it != g_cache.end() && it->generation == generation && it->lookups.size() < 64)
        it->lookups.insert(key, values);
}

bool IsComment(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

// "[ name ]" -> "name"; a null string for any other line.
QString SectionName(const QString &line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return QString();
    const qsizetype close = t.indexOf(QLatin1Char(']'), 1);
    if (close < 0)
        return QString();
    QString name = t.mid(1, close - 1).trimmed();
    if (name.isNull())
        name = QLatin1String("");
    return name;
}

bool SameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// Splits "key = value" into its trimmed parts; false for lines that hold no key.
bool KeyLine(const QString &line, QString *key, QString *value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || IsComment(t) || t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    *key = t.left(eq).trimmed();
    if (key->isEmpty())
        return false;
    if (value)
        *value = t.mid(eq + 1).trimmed();
    return true;
}

struct Location {
    qsizetype section = -1;    // line of the section header, -1 when missing
    qsizetype sectionEnd = -1; // first line after the section
    qsizetype key = -1;        // line of the key, -1 when missing
    QString keyName;           // the key as the file spells it
    QString value;
};

// Like the system's profile functions, only the first section of that name
// is looked at, and the first line of the key in it.
Location Find(const QStringList &lines, const QString &section, const QString &key)
{
    Location loc;
    const QString wantedSection = section.trimmed();
    const QString wantedKey = key.trimmed();
    qsizetype i = 0;
    for (; i < lines.size(); ++i) {
        const QString name = SectionName(lines.at(i));
        if (!name.isNull() && SameName(name, wantedSection)) {
            loc.section = i;
            break;
        }
    }
    if (loc.section < 0)
        return loc;
    for (i = loc.section + 1; i < lines.size(); ++i) {
        if (!SectionName(lines.at(i)).isNull())
            break;
        QString k, v;
        if (loc.key < 0 && KeyLine(lines.at(i), &k, &v) && SameName(k, wantedKey)) {
            loc.key = i;
            loc.keyName = k;
            loc.value = v;
        }
    }
    loc.sectionEnd = i;
    return loc;
}

bool HasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')) || s.contains(QChar(0));
}

} // namespace

QString LireINI(const QString &section, const QString &key, const QString &file)
{
    return LireINI(section, QStringList{key}, file).constFirst();
}

QStringList LireINI(const QString &section, const QStringList &keys, const QString &file)
{
    QStringList values(keys.size());
    if (section.trimmed().isEmpty() || file.isEmpty())
        return values;
    quint64 generation = 0;
    const IniText ini = Load(file, &generation);
    if (!ini.exists || !ini.readable)
        return values;
    const QString key = section + QChar(0) + keys.join(QChar(0));
    if (RecallLookup(file, generation, key, &values))
        return values;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys.at(i).trimmed().isEmpty())
            continue;
        const Location loc = Find(ini.lines, section, keys.at(i));
        if (loc.key >= 0)
            values[i] = loc.value;
    }
    RememberLookup(file, generation, key, values);
    return values;
}

QString EcrireINI(const QString &section, const QString &key, const QString &value, const QString &file)
{
    const QString failed = QStringLiteral("0");
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    // A line break in any part would add lines of its own to the file (a value
    // could plant a "Mode=" line); such a write is refused, not mangled.
    if (file.isEmpty() || sectionName.isEmpty() || keyName.isEmpty() || HasLineBreak(section) || HasLineBreak(key)
        || HasLineBreak(value) || keyName.contains(QLatin1Char('=')) || keyName.startsWith(QLatin1Char('['))
        || IsComment(keyName) || sectionName.contains(QLatin1Char(']')))
        return failed;

    IniText ini = Load(file);
    // Rewriting a file we could not read would throw its other lines away.
    if (ini.exists && !ini.readable)
        return failed;

    QStringList &lines = ini.lines;
    const Location loc = Find(lines, sectionName, keyName);
    const QString trimmedValue = value.trimmed();
    if (loc.key >= 0) {
        lines[loc.key] = loc.keyName + QLatin1Char('=') + trimmedValue;
    } else if (loc.section >= 0) {
        // After the section's last non-blank line, before any blank lines that
        // separate it from the next section.
        qsizetype at = loc.sectionEnd;
        while (at > loc.section + 1 && lines.at(at - 1).trimmed().isEmpty())
            --at;
        lines.insert(at, keyName + QLatin1Char('=') + trimmedValue);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + sectionName + QLatin1Char(']'));
        lines.append(keyName + QLatin1Char('=') + trimmedValue);
    }

    QByteArray bytes;
    for (const QString &line : std::as_const(lines)) {
        bytes += ToCp1252(line);
        bytes += "\r\n";
    }

    Forget(file);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return failed;
    // The file holds the scrambled password: a new one is for its owner only.
    // An existing file keeps the permissions it had.
    if (!ini.exists)
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return failed;
    }
    return out.commit() ? QStringLiteral("1") : failed;
}

namespace {

// The path with its links followed when it exists, so that /bin/x and
// /usr/bin/x compare alike on a merged /usr.
QString RealPath(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

bool IsUnder(const QString &path, const QString &root)
{
    const Qt::CaseSensitivity cs = Files::PathCase();
    if (root.isEmpty())
        return false;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.compare(root, cs) == 0 || path.startsWith(prefix, cs);
}

bool IsUnderAny(const QString &dir, const QStringList &roots)
{
    const QString real = RealPath(dir);
    for (const QString &root : roots) {
        if (IsUnder(real, RealPath(root)) || IsUnder(real, QDir::cleanPath(root)))
            return true;
    }
    return false;
}

} // namespace

QStringList InstalledProgramRoots()
{
    return Files::InstalledProgramRoots();
}

QString UserSettingsPath()
{
    // Not AppConfigLocation: it follows the name of the running program, and
    // the window and trivane-cli must find one and the same file.
    const QString folder = QDir(Files::UserConfigFolder()).filePath(QStringLiteral("Olmero"));
    QDir().mkpath(folder);
    return QDir::cleanPath(QDir(folder).absoluteFilePath(kFileName));
}

// A copy that runs where it lies (a build, an unzipped folder) keeps its
// settings beside itself, so that it can be moved or thrown away whole; an
// installed one (under a folder of installed programs: /usr, /opt, ~/.local;
// Program Files, or %LOCALAPPDATA%\Programs where a per-user installer puts
// it) keeps them in the user's own folder (~/.config/Olmero, or
// %APPDATA%\Olmero on Windows), where an update of the program cannot
// reach them and no other user reads them.
QString ResolveSettingsPathFor(const QString &override, const QString &programDir, const QStringList &installedRoots,
                               const std::function<bool(const QString &)> &canWrite)
{
    if (!override.isEmpty())
        return QDir::cleanPath(QFileInfo(override).absoluteFilePath());
    if (!programDir.isEmpty()) {
        const QString beside = QDir::cleanPath(QDir(programDir).absoluteFilePath(kFileName));
        // A file an earlier run wrote there stays the one in use.
        if (QFileInfo(beside).isFile() && canWrite(beside))
            return beside;
        if (QFileInfo(programDir).isDir() && canWrite(programDir) && !IsUnderAny(programDir, installedRoots))
            return beside;
    }
    return UserSettingsPath();
}

QString ResolveSettingsPathFor(const QString &override, const QString &programDir)
{
    return ResolveSettingsPathFor(override, programDir, InstalledProgramRoots(),
                                  [](const QString &path) { return QFileInfo(path).isWritable(); });
}

QString ResolveSettingsPath(const QString &override)
{
    if (!override.isEmpty())
        return ResolveSettingsPathFor(override, QString());
    const QString programDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return ResolveSettingsPathFor(QString(), programDir);
}
