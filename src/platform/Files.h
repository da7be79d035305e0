#pragma once
// What files, folders and paths are on each system, for the settings file
// and the batch run: one question per function, so that nothing else in the
// program asks which system it runs on for these.
//
// Files_posix.cpp and Files_win.cpp hold the two forms.
#include <QByteArray>
#include <QString>
#include <QStringList>

class QFile;

namespace Files {

// What tells one state of a file from the next without reading it.
struct Stamp {
    qint64 size = -1;
    qint64 modified = 0; // as precise as the system gives them
    qint64 changed = 0;
    qint64 fileId = 0; // a rename over the file (an atomic save) changes it
    bool operator==(const Stamp &) const = default;
};

// One system call; false when path is not a regular file.
bool StampOf(const QString &path, Stamp *stamp);

// How the system's file names compare.
Qt::CaseSensitivity PathCase();

// Folders under which programs are installed, for the whole machine or for
// this user alone: a program there keeps its settings in the user's folder.
QStringList InstalledProgramRoots();

// The user's own folder of settings, shared by all the user's programs
// (~/.config; the roaming application data on Windows).
QString UserConfigFolder();

// Writes every byte of bytes at offset in an open file, in one system call
// where the system has one; false with the cause in *error.
bool WriteAt(QFile &file, qint64 offset, const QByteArray &bytes, QString *error);

// Puts what was written to a file on the disk itself; false when it fails.
bool SyncToDisk(QFile &file);

// True when path names a device rather than a file (CON, NUL.txt, com1.txt
// on Windows, in any folder); never on other systems, whose devices are
// not plain files anyway.
bool IsDeviceName(const QString &path);

} // namespace Files
