#include "Files.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <io.h>
#include <shlobj.h>
#include <windows.h>

namespace Files {

namespace {

// The path as Win32 calls take it; past MAX_PATH only the "\\?\" form is
// read whole (Qt's own file calls do the same).
std::wstring NativePath(const QString &path)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
    if (native.size() >= MAX_PATH - 12 && !native.startsWith(QLatin1String("\\\\?\\"))) {
        if (native.startsWith(QLatin1String("\\\\")))
            native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
        else
            native.prepend(QLatin1String("\\\\?\\"));
    }
    return native.toStdWString();
}

qint64 Ticks(const FILETIME &t)
{
    return qint64((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

} // namespace

bool StampOf(const QString &path, Stamp *stamp)
{
    if (IsDeviceName(path))
        return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(NativePath(path).c_str(), GetFileExInfoStandard, &data)
        || (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return false;
    stamp->size = qint64((quint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    stamp->modified = Ticks(data.ftLastWriteTime); // 100 ns steps
    // A file renamed over this one (an atomic save) brings its own creation
    // time: no file number comes without opening the file.
    stamp->changed = Ticks(data.ftCreationTime);
    stamp->fileId = 0;
    return true;
}

Qt::CaseSensitivity PathCase()
{
    return Qt::CaseInsensitive;
}

QStringList InstalledProgramRoots()
{
    QStringList roots;
    const auto add = [&roots](const QString &folder) {
        if (QDir::isAbsolutePath(folder)) {
            const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
            if (!roots.contains(clean, Qt::CaseInsensitive))
                roots << clean;
        }
    };
    for (const char *name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "SystemRoot"})
        add(qEnvironmentVariable(name));
    // Where a per-user installer puts programs.
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (QDir::isAbsolutePath(local))
        add(QDir(QDir::fromNativeSeparators(local)).filePath(QStringLiteral("Programs")));
    return roots;
}

QString UserConfigFolder()
{
    // The roaming folder follows the user from machine to machine, as the
    // account's settings should.
    QString folder = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    if (!QDir::isAbsolutePath(folder)) {
        folder.clear();
        PWSTR path = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &path)))
            folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
        CoTaskMemFree(path);
    }
    if (folder.isEmpty())
        return QDir::homePath();
    // As Qt does for its own settings folders: tests never touch the user's.
    if (QStandardPaths::isTestModeEnabled())
        folder += QStringLiteral("/qttest");
    return QDir::cleanPath(folder);
}

bool WriteAt(QFile &file, qint64 offset, const QByteArray &bytes, QString *error)
{
    if (!file.seek(offset) || file.write(bytes) != bytes.size()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool SyncToDisk(QFile &file)
{
    const int fd = file.handle();
    return fd >= 0 && _commit(fd) == 0;
}

bool IsDeviceName(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (native.startsWith(QLatin1String("\\\\.\\")))
        return true;
    QString name = native.mid(native.lastIndexOf(QLatin1Char('\\')) + 1);
    name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1); // "C:nul"
    // The device's name is what comes before the first dot, spaces at its
    // end not counted: "nul.txt", "com1 .csv" and "CON" are all devices.
    name = name.left(name.indexOf(QLatin1Char('.')));
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    name = name.toUpper();
    static const QStringList kBare{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                   QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (kBare.contains(name))
        return true;
    if (name.size() == 4 && (name.startsWith(QLatin1String("COM")) || name.startsWith(QLatin1String("LPT")))) {
        const QChar n = name.at(3);
        return (n >= QLatin1Char('1') && n <= QLatin1Char('9')) || n == QChar(0xB9) || n == QChar(0xB2)
            || n == QChar(0xB3);
    }
    return false;
}

} // namespace Files
