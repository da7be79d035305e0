#pragma once
// The result column of the main window: the two list panels, the two
// single-record panels and the paging line under a list. It shows what a
// ResultColumnState says and passes on what the user asks of the panels.
#include "ListPanel.h"
#include "RecordPanel.h"

#include <QObject>

class ClickLabel;
struct ResultColumnState;
struct ResultPaging;

class ResultColumnView : public QObject {
    Q_OBJECT
public:
    // The controls are placed on surface, the window's skin.
    explicit ResultColumnView(QWidget *surface);

    // Fills the panels of a list page or of the record in detail, and shows
    // the list panels (a detail panel shows with its view).
    void apply(const ResultColumnState &state);
    // Every panel and the paging line hidden; the panels keep their contents.
    void clear();
    // The paging line of a list page (nearest: a page of nearest numbers,
    // under its title), and the panels placed for it.
    void showPaging(const ResultPaging &paging, bool nearest);
    // The paging line over whatever the window placed on the column since.
    void raisePagingLine();
    // The single-record panel of a view shown.
    void showRestricted();
    void showFull();

    // The panels' commands in reading order, and the order in which the
    // focus tries them when the control that held it hides.
    QList<QWidget *> commands() const;
    QList<QWidget *> focusFallback() const;
    // The areas of the column a focused control may belong to.
    QList<QWidget *> areas() const;
    ClickLabel *previousLink() const { return m_precedent; }
    ClickLabel *nextLink() const { return m_suivant; }
    // The former holder kept with lbl_1P_Anciens1 (0) or 2 (1).
    QString formerHolder(int i) const;
    QWidget *fullPanel() const;

signals:
    void detailAsked(int offset); // the record at ResultIndex + offset in detail
    void mapAsked(int place);     // map of the page's record 1 or 2
    void backAsked();             // back to the list
    void infoPlusAsked();
    void previousPageAsked();
    void nextPageAsked();
    void formerHolderPointed(const QString &holder, const QPoint &at);
    void fullPanelPointed();

private:
    ListPanel *m_r1 = nullptr, *m_r2 = nullptr;
    RestrictedRecordPanel *m_1r = nullptr;
    FullRecordPanel *m_1p = nullptr;
    // The paging line: the count, "Page précédente", the separator, "Page suivante".
    QLabel *m_nbResultats = nullptr, *m_separateur = nullptr;
    ClickLabel *m_precedent = nullptr, *m_suivant = nullptr;
};
