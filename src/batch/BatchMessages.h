#pragma once
// What a batch run says to the user when it cannot start or stops early, and
// why an unfinished run cannot be taken up: every title and body in one
// place, so that the window's message box and trivane-cli's standard error
// read the same words. Paths are given whole (the texts name files only),
// but for the parameters called names.
#include "http/MessageEchec.h"

#include <QString>

// The run cannot start.
MessageEchec MessageCompteInexistant();
MessageEchec MessageCreditInsuffisant(qint64 toSend, qint64 units);
MessageEchec MessageSourceIllisible(const QString &sourcePath);
MessageEchec MessageVerrou(const QString &sourcePath);
MessageEchec MessageRepriseImpossible(const QString &reason);
MessageEchec MessageRienAReprendre(const QString &sourcePath, const QString &resultPath);
// reopened: the result file of a run taken up, rather than a new one.
MessageEchec MessageResultatInaccessible(const QString &resultPath, bool reopened);
// The progress file could not be replaced or reopened (another program holds
// it open): the run did not start, and nothing was changed.
MessageEchec MessageRepriseOccupee(const QString &progressPath);

// The run stopped on its way. But for the exhausted account, which says so
// itself, the run follows each with what it leaves behind, as far as its
// files are there (below).
MessageEchec MessageCompteEpuise(const QString &resultPath);
MessageEchec MessagePerteConnexion(const QString &number, const FailureInfo &why);
MessageEchec MessageErreursDeSuite(const QString &error, int inRow, const QString &number);
MessageEchec MessageResultatIncomplet(const QString &resultPath, const QString &error);
MessageEchec MessageSourceIllisibleEnCours(const QString &sourcePath);

// Questions the window asks before a run of a source that has one behind it
// (the answers are its buttons): an unfinished run to take up or restart
// (left: the numbers still to look up), an unfinished run that cannot be
// taken up, a source processed already.
MessageEchec QuestionReprise(const QString &sourcePath, qint64 left);
MessageEchec QuestionRepriseImpossible(const QString &reason);
MessageEchec QuestionDejaTraite(const QString &sourcePath);

// The run went to its end but could not write its report.
MessageEchec MessageRapportNonEcrit(const QString &reportPath, const QString &error, const QString &resultPath);

// Paragraphs that follow the cause of a run stopped early: where its result
// (and report, once written) can be found; where its report is, when no
// result file was made; that its report could not be written.
QString TexteSuiteInterruption(const QString &resultPath, const QString &reportPath, bool reportWritten);
QString TexteRapportPresent(const QString &reportPath);
QString TexteRapportAbsent(const QString &reportPath);

// Why an unfinished run cannot be taken up (the reason MessageRepriseImpossible
// begins with). An unreadable source's messages begin with the first one too.
QString RaisonSourceIllisible(const QString &sourcePath);
QString RaisonSourceModifiee(const QString &sourcePath);
QString RaisonDecomptesImpossibles(const QString &sourcePath);
// What the progress file says against a resume; these take file names, as
// the progress file's reader has them.
QString RaisonRepriseIllisible(const QString &progressName);
QString RaisonRepriseEtrangere(const QString &progressName);
QString RaisonRepriseEndommagee(const QString &progressName);
QString RaisonRepriseRecente(const QString &progressName);
// wasPremierSeul: the unfinished run wrote only the first subscriber of each
// number, and this one would write them all (or the other way round).
QString RaisonChoixAbonnes(bool wasPremierSeul);
QString RaisonResultatIntrouvable(const QString &resultName);
QString RaisonResultatModifie(const QString &resultName);
QString RaisonDecomptesResultat(const QString &progressName, const QString &resultName);
