#pragma once
// The main window's controls as tests reach them: by object name, the way
// assistive technologies and the window's own skin know them, never through
// the window's members.
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace windowcontrols {

inline const QObject *Root(const QObject *o)
{
    return o;
}
inline const QObject *Root(const QObject &o)
{
    return &o;
}
template <class T>
const QObject *Root(const std::unique_ptr<T> &p)
{
    return p.get();
}

} // namespace windowcontrols

// The control `name` of the window, at any depth. A name that finds nothing
// ends the test run at once, naming the control, rather than crash later.
template <class T = QWidget, class W>
T *Ctl(const W &window, const QString &name)
{
    T *found = windowcontrols::Root(window)->template findChild<T *>(name);
    if (!found)
        qFatal("the window has no control %s of the type asked", qPrintable(name));
    return found;
}
