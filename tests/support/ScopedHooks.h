#pragma once
// Guards for the programs' test seams: each puts its hook in for its
// lifetime and gives back the one it replaced when it goes, so a test that
// fails half-way never leaves its hook to the next one (as MessageBoxSeam
// does for the message boxes).
//
//     ScopedConnexionOverride online(true);
//     ScopedOuvrirLienHandler links([&](const QString &t) { opened << t; });
#include "actions/gui/FrmMainActions.h"
#include "batch/gui/FrmMainTraitement.h"
#include "settings/Config.h"
#include "shell/Internet.h"
#include "shell/desktop/OuvrirLien.h"

#include <optional>
#include <utility>

// Setter: puts a hook in and returns the one it replaced.
template <typename Hook, Hook (*Setter)(Hook)>
class ScopedHook {
public:
    explicit ScopedHook(Hook hook) : m_previous(Setter(std::move(hook))) {}
    ~ScopedHook() { Setter(std::move(m_previous)); }
    ScopedHook(const ScopedHook &) = delete;
    ScopedHook &operator=(const ScopedHook &) = delete;

    // Replaces the hook this guard put in; the one from before still comes back.
    void Set(Hook hook) { Setter(std::move(hook)); }

private:
    Hook m_previous;
};

using ScopedConnexionOverride = ScopedHook<std::optional<bool>, &SetConnexionOverride>;
using ScopedOuvrirLienHandler = ScopedHook<OuvrirLienHandler, &SetOuvrirLienHandler>;
// The window's seams: only suites linked with the window may use these.
using ScopedClipboardWriter = ScopedHook<ClipboardWriter, &SetClipboardWriter>;
using ScopedFichierSourceChooser = ScopedHook<FichierSourceChooser, &SetFichierSourceChooser>;
using ScopedBatchPanelObserver = ScopedHook<BatchPanelObserver, &SetBatchPanelObserver>;
