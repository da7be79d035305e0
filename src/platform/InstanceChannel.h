#pragma once
// Where the running window's door for numbers lives and who may knock, as
// each system allows it: a Unix socket in a folder only the user can enter,
// or a named pipe whose name and access list are the user's. The channel
// itself (instance/CanalInstance) is the same everywhere.
#include <QString>
#include <QtGlobal>

// The socket's name for an instance lock at lockPath: the same path with
// ".sock" for ".lock" (on Windows a pipe name made of the user's SID and a
// hash of the path, created open to this user only). Empty when
// that path is too long for a socket address: the socket is then not made
// anywhere else.
QString NomCanalInstance(const QString &lockPath);

// True when path is a folder (not a link to one) of this process's user,
// closed to everyone else. On Windows, any folder: the per-user folders
// used there already admit nobody else.
bool DossierPrive(const QString &path);

// The folder for the instance lock and its socket: $XDG_RUNTIME_DIR, else
// "Trivane" under the user's cache folder, else under the user's state
// folder, each made (mode 0700) when missing and taken only if DossierPrive
// and short enough for the socket. Empty when none is.
QString DossierInstance();

// True when the process at the other end of a connected local socket (a
// socket, or on Windows a pipe handle) runs as this process's user.
bool PairMemeUtilisateur(qintptr descriptor);
