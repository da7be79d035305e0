// Without a web engine the window is plain widgets, repainted only where it
// changes: there is nothing to choose.
#include "WebViewCompositing.h"

WebViewCompositing ChooseWebViewCompositing()
{
    return {true, false, QString()};
}
