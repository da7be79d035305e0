#pragma once
// What the user reads when a request to the service failed for a known
// cause: the same title and body in the window's message box and on the
// command line's standard error.
#include "InetControl.h"

#include <QString>

struct MessageEchec {
    QString titre;
    QString texte; // paragraphs separated by CR LF pairs, as the message box takes them
};

// The message for a cause the user can act on; an empty title for
// FailureCause::None and FailureCause::Other, which each caller words in its
// own context.
MessageEchec MessagePourEchec(const FailureInfo &why);
