#pragma once
// Qt's own words (the file dialog's "Look in", a text box's context menu,
// the standard options of --help) in French, as the rest of the program.
//
// Installs Qt's French catalogues for the life of the program; call it once
// the application exists and before any window is built. False when the
// catalogues are not installed: Qt's words then stay in English.
bool InstallQtTranslations();
