#include "FichiersINI.h"

#include "Cp1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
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
IniText Load(const QString &file)
{
    IniText ini;
    QFile f(file);
    if (!f.exists())
        return ini;
    ini.exists = true;
    if (!f.open(QIODevice::ReadOnly)) {
        ini.readable = false;
        return ini;
    }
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
    qsizetype section = -1;     // line of the section header, -1 when missing
    qsizetype sectionEnd = -1;  // first line after the section
    qsizetype key = -1;         // line of the key, -1 when missing
    QString keyName;            // the key as the file spells it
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
    if (section.trimmed().isEmpty() || key.trimmed().isEmpty() || file.isEmpty())
        return QString();
    const IniText ini = Load(file);
    if (!ini.exists || !ini.readable)
        return QString();
    const Location loc = Find(ini.lines, section, key);
    return loc.key < 0 ? QString() : loc.value;
}

QString EcrireINI(const QString &section, const QString &key, const QString &value, const QString &file)
{
    const QString failed = QStringLiteral("0");
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    // A line break in any part would add lines of its own to the file (a value
    // could plant a "Mode=" line); such a write is refused, not mangled.
    if (file.isEmpty() || sectionName.isEmpty() || keyName.isEmpty() || HasLineBreak(section)
        || HasLineBreak(key) || HasLineBreak(value) || keyName.contains(QLatin1Char('='))
        || keyName.startsWith(QLatin1Char('[')) || IsComment(keyName) || sectionName.contains(QLatin1Char(']')))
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

QString ResolveSettingsPathFor(const QString &override, const QString &programDir)
{
    if (!override.isEmpty())
        return QDir::cleanPath(QFileInfo(override).absoluteFilePath());
    if (!programDir.isEmpty()) {
        const QFileInfo dir(programDir);
        if (dir.isDir() && dir.isWritable())
            return QDir::cleanPath(QDir(programDir).absoluteFilePath(kFileName));
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (config.isEmpty())
        return QDir::cleanPath(QDir(QDir::homePath()).absoluteFilePath(kFileName));
    QDir().mkpath(config);
    return QDir::cleanPath(QDir(config).absoluteFilePath(kFileName));
}

QString ResolveSettingsPath(const QString &override)
{
    if (!override.isEmpty())
        return ResolveSettingsPathFor(override, QString());
    const QString programDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return ResolveSettingsPathFor(QString(), programDir);
}
