#include "Files.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Files {

bool StampOf(const QString &path, Stamp *stamp)
{
    // stat() itself: QFileInfo's times go through the local time zone, which
    // costs two more file system calls per read.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp->size = st.st_size;
#if defined(Q_OS_DARWIN)
    stamp->modified = qint64(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
    stamp->changed = qint64(st.st_ctimespec.tv_sec) * 1000000000 + st.st_ctimespec.tv_nsec;
#else
    stamp->modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp->changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#endif
    stamp->fileId = qint64(st.st_ino);
    return true;
}

Qt::CaseSensitivity PathCase()
{
    return Qt::CaseSensitive;
}

QStringList InstalledProgramRoots()
{
    QStringList roots{QStringLiteral("/usr"),  QStringLiteral("/opt"),   QStringLiteral("/bin"),
                      QStringLiteral("/sbin"), QStringLiteral("/lib"),   QStringLiteral("/lib32"),
                      QStringLiteral("/lib64"), QStringLiteral("/libx32"), QStringLiteral("/snap")};
    // The user's own prefix (cmake --install --prefix ~/.local): a folder of
    // commands shared by all the user's programs.
    roots << QDir::home().filePath(QStringLiteral(".local"));
    return roots;
}

QString UserConfigFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QDir::homePath() : base;
}

bool WriteAt(QFile &file, qint64 offset, const QByteArray &bytes, QString *error)
{
    const int fd = file.handle();
    if (fd < 0) {
        *error = file.errorString();
        return false;
    }
    // A short write (the disk filling up) is followed by one that says why.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written =
            ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (written <= 0) {
            *error = written < 0 ? qt_error_string(errno) : QStringLiteral("nothing written");
            return false;
        }
        done += written;
    }
    return true;
}

bool SyncToDisk(QFile &file)
{
    const int fd = file.handle();
    if (fd < 0)
        return false;
#if defined(Q_OS_DARWIN)
    return ::fsync(fd) == 0;
#else
    return ::fdatasync(fd) == 0;
#endif
}

bool IsDeviceName(const QString &)
{
    return false;
}

} // namespace Files
