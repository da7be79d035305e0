/*
 * Builds the four panels and the paging line of the result column on the window's surface and
 * hands their signals on as its own. Data comes in through apply, which fills the panels of the
 * current view, while showPaging sets the state and position of the line and showRestricted or
 * showFull bring up a filled detail panel. Only clear calls hide on the panels, so a change of
 * view has to go through it.
 */
#include "ResultColumnView.h"

#include "ListPanel.h"
#include "RecordPanel.h"

#include "chrome/SkinImages.h"
#include "results/ResultColumn.h"
#include "shell/gui/FormControls.h"

#include <QLabel>

namespace {

// How far the paging line moves down under a list of nearest numbers: as far
// as the title line pushes the first panel (139 to 180).
constexpr int kPagingLineDrop = 41;

} // namespace

ResultColumnView::ResultColumnView(QWidget *surface) : QObject(surface)
{
    setObjectName(QStringLiteral("ResultColumnView"));
    m_1p = new FullRecordPanel(surface);
    m_1r = new RestrictedRecordPanel(surface);
    m_r1 = new ListPanel(surface, 1);
    m_r2 = new ListPanel(surface, 2);

    const QFont paging = ArialFont(8.25, true);
    m_nbResultats = MakeLabel(surface, QStringLiteral("lbl_NbResultats"), 33, 369, QString(), paging, Qt::white);
    m_precedent = MakeLinkLabel(surface, QStringLiteral("lbl_EnregPrecedent"), 177, 370,
                                QStringLiteral("Page précédente"), ArialFont(8.25, false, true), Qt::white);
    m_separateur = MakeLabel(surface, QStringLiteral("lbl_PrecSuivSep"), 263, 368, QStringLiteral("|"), paging,
                             Qt::white);
    m_suivant = MakeLinkLabel(surface, QStringLiteral("lbl_EnregSuivant"), 270, 370, QStringLiteral("Page suivante"),
                              ArialFont(8.25, false, true), Qt::white);
    // The casts give the braced list one element type, without which the loop could not deduce it.
    for (QLabel *label :
         {m_nbResultats, static_cast<QLabel *>(m_precedent), m_separateur, static_cast<QLabel *>(m_suivant)}) {
        label->hide();
        // The labels are siblings of the panels and share their area of the surface; raised, they
        // are not covered by them.
        label->raise();
    }
    m_precedent->setCursor(HandCursor());
    m_suivant->setCursor(HandCursor());
    m_precedent->setToolTip(QStringLiteral("Page précédente (Ctrl+Pg préc)"));
    m_suivant->setToolTip(QStringLiteral("Page suivante (Ctrl+Pg suiv)"));

    // Details count from 0 because the offset is added to ResultIndex, maps from 1: the second
    // panel emits detailAsked(1) but mapAsked(2).
    connect(m_r1, &ListPanel::detailAsked, this, [this] { emit detailAsked(0); });
    connect(m_r2, &ListPanel::detailAsked, this, [this] { emit detailAsked(1); });
    connect(m_r1, &ListPanel::mapAsked, this, [this] { emit mapAsked(1); });
    connect(m_r2, &ListPanel::mapAsked, this, [this] { emit mapAsked(2); });
    connect(m_1r, &RecordPanel::backAsked, this, &ResultColumnView::backAsked);
    connect(m_1p, &RecordPanel::backAsked, this, &ResultColumnView::backAsked);
    connect(m_1r, &RestrictedRecordPanel::infoPlusAsked, this, &ResultColumnView::infoPlusAsked);
    connect(m_precedent, &ClickLabel::clicked, this, &ResultColumnView::previousPageAsked);
    connect(m_suivant, &ClickLabel::clicked, this, &ResultColumnView::nextPageAsked);
    connect(m_1p, &FullRecordPanel::formerHolderPointed, this, &ResultColumnView::formerHolderPointed);
    connect(m_1p, &FullRecordPanel::panelPointed, this, &ResultColumnView::fullPanelPointed);
}

void ResultColumnView::apply(const ResultColumnState &s)
{
    if (s.vue == VueListe || s.vue == VueListeProches) {
        m_r1->showHead(s.lignes[0]);
        // With a single record on the page m_r2 is left as it was, so one still visible from an
        // earlier page goes only through clear().
        if (s.lignes[1].shown)
            m_r2->showHead(s.lignes[1]);
    } else if (s.vue == VueFicheRestreinte) {
        m_1r->showRecord(s.detail);
    } else if (s.vue == VueFicheComplete) {
        m_1p->showRecord(s.detail);
    }
}

void ResultColumnView::clear()
{
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_1r, m_r1, m_r2, m_1p, m_nbResultats, m_precedent, m_suivant, m_separateur})
        w->hide();
    // showPaging may have turned the navigation on for a page of nearest numbers; hiding the
    // panels alone would leave it set.
    m_r1->setNavigationShown(false);
    m_r2->setNavigationShown(false);
}

void ResultColumnView::showPaging(const ResultPaging &paging, bool nearest)
{
    m_precedent->setVisible(paging.precedentVisible);
    m_suivant->setVisible(paging.suivantVisible);
    m_separateur->setVisible(paging.separateurVisible);
    SetCaption(m_nbResultats, paging.nbResultats);
    m_nbResultats->setVisible(paging.nbResultatsVisible);
    // The nearest-numbers title pushes the list down, so far that the
    // second panel would cover the paging line: the line goes down with
    // the list, under the second panel.
    const int down = nearest ? kPagingLineDrop : 0;
    // Heights are worked out from fixed values, not from the current position, so repeated calls
    // do not add up: the count sits at 369, or at 369 + 41 = 410 for nearest numbers.
    m_nbResultats->move(m_nbResultats->x(), 369 + down);
    m_precedent->move(m_precedent->x(), 370 + down);
    m_separateur->move(m_separateur->x(), 368 + down);
    m_suivant->move(m_suivant->x(), 370 + down);
    // The first panel moves by 41 and the second by 50, so their tops are 111 apart on an ordinary
    // page and 120 on a nearest one.
    m_r1->move(m_r1->x(), nearest ? 180 : 139);
    m_r2->move(m_r2->x(), nearest ? 300 : 250);
    m_r1->setNavigationShown(nearest);
    m_r2->setNavigationShown(nearest);
}

// Changes the stacking order only: a label that showPaging hid stays hidden.
void ResultColumnView::raisePagingLine()
{
    for (QLabel *label :
         {m_nbResultats, static_cast<QLabel *>(m_precedent), m_separateur, static_cast<QLabel *>(m_suivant)})
        label->raise();
}

// Fills nothing, so apply must have run with the same view first, or the panel shows its earlier
// record.
void ResultColumnView::showRestricted()
{
    m_1r->show();
}

void ResultColumnView::showFull()
{
    m_1p->show();
}

// The paging links are not part of this list; they are reached through previousLink() and
// nextLink().
QList<QWidget *> ResultColumnView::commands() const
{
    return m_r1->commands() + m_r2->commands() + m_1r->commands() + m_1p->commands();
}

// Unlike the reading order, the detail panels come before the lists here, and the next-page link
// before the previous one as the last resort.
QList<QWidget *> ResultColumnView::focusFallback() const
{
    return m_1r->focusFallback() + m_1p->focusFallback() + m_r1->focusFallback() + m_r2->focusFallback()
        + QList<QWidget *>{m_suivant, m_precedent};
}

QList<QWidget *> ResultColumnView::areas() const
{
    return {m_r1, m_r2, m_1r, m_1p};
}

QString ResultColumnView::formerHolder(int i) const
{
    return m_1p->formerHolder(i);
}

// The point sent with formerHolderPointed is in this panel's coordinates, so a receiver needs the
// panel to map it elsewhere.
QWidget *ResultColumnView::fullPanel() const
{
    return m_1p;
}
