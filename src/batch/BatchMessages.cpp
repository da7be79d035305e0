/*
 * Builds the French wording a batch run shows, from the paths, counts and error texts its callers
 * pass in, and touches no file itself. Functions named Message or Question return a title with a
 * body. The Raison ones return one or two sentences giving a cause, and most of these reach the
 * user through MessageRepriseImpossible or QuestionRepriseImpossible, which put them first in
 * their body. The Texte ones return a closing paragraph to add after a cause. Several texts state
 * facts, such as nothing having been modified, so each has to be chosen at a point of the run
 * where its claim holds.
 */
#include "BatchMessages.h"

#include "batch/BatchEngine.h"
#include "batch/BatchFormat.h"

#include <QDir>

namespace {

// The blank line between a cause and the advice after it. MessagePerteConnexion also cuts on it to
// drop the advice from another message's body, so it must stay identical to the separator used in
// the texts of MessagePourEchec.
const QString kParagraph = QStringLiteral("\r\n\r\n");

// Some titles serve several messages: kTitreEcriture heads four of them, and kTitreSourceIllisible
// and kTitreRepriseImpossible two each, so rewording one changes them all. As namespace-scope
// objects these strings must not be needed by another file's static initialiser, since the order
// of initialisation between files is not fixed.
const QString kTitreCompteInexistant = QStringLiteral("Compte inexistant !");
const QString kTitreCreditInsuffisant = QStringLiteral("Crédit insuffisant !");
const QString kTitreCompteEpuise = QStringLiteral("Compte épuisé durant le traitement");
const QString kTitreSourceIllisible = QStringLiteral("Fichier source illisible");
const QString kTitreEcriture = QStringLiteral("Écriture impossible");
const QString kTitreConnexion = QStringLiteral("Perte de connexion durant le traitement");
const QString kTitreErreurs = QStringLiteral("Erreurs du service durant le traitement");
const QString kTitreRepriseImpossible = QStringLiteral("Reprise impossible");
const QString kTitreRienAReprendre = QStringLiteral("Rien à reprendre");
const QString kTitreVerrou = QStringLiteral("Traitement déjà en cours");

// In the system's own spelling: D:\\listes on Windows.
QString FolderOf(const QString &path)
{
    // The later of the two separators wins, so mixed paths work: in D:/listes\a.txt they stand at
    // 2 and 9, and the first 9 characters, D:/listes, are the folder. lastIndexOf gives -1 for a
    // missing one, so sep is negative only for a bare file name, which lies in the current folder.
    const qsizetype sep = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (sep < 0)
        return QStringLiteral(".");
    // A separator at 0 means a file in the root: left(0) would give an empty folder, so the
    // separator itself is kept and /a.txt yields "/".
    return QDir::toNativeSeparators(sep == 0 ? path.left(1) : path.left(sep));
}

} // namespace

MessageEchec MessageCompteInexistant()
{
    // The title comes first and the body second, here and in every other message. Both are
    // strings, so the compiler would not notice a swap.
    return {kTitreCompteInexistant,
            QStringLiteral("Votre compte n'a pas été trouvé.") + kParagraph
                + QStringLiteral("Veuillez vérifier vos données d'identification en cliquant sur le bouton "
                                 "'Options'.")};
}

// Needs units below toSend, since the last figure is their difference: with 120 numbers to send
// and 45 units left, the text quotes 120 and asks for at least 75 more. The count is one unit per
// number.
MessageEchec MessageCreditInsuffisant(qint64 toSend, qint64 units)
{
    return {kTitreCreditInsuffisant,
            QStringLiteral("Vous souhaitez lancer un traitement automatique pour un fichier qui contient ")
                + QString::number(toSend)
                + QStringLiteral(" numéros de téléphone. Or vous ne disposez pas suffisamment d'unités pour "
                                 "réaliser cette opération. Afin de lancer ce traitement, vous devez disposer "
                                 "d'un nombre d'unités équivalant au nombre de numéros à traiter. Nous vous "
                                 "remercions de recréditer votre compte d'au moins ")
                + QString::number(toSend - units) + QStringLiteral(" unités supplémentaires.")};
}

MessageEchec MessageSourceIllisible(const QString &sourcePath)
{
    // The cause is the same sentence MessageSourceIllisibleEnCours uses alone; only a run that has
    // not started adds the advice here.
    return {kTitreSourceIllisible,
            RaisonSourceIllisible(sourcePath) + kParagraph
                + QStringLiteral("Veuillez vérifier que ce fichier existe et que vous disposez des droits nécessaires "
                                 "pour le lire.")};
}

MessageEchec MessageVerrou(const QString &sourcePath)
{
    // The result file's name is derived from the source, so clients.txt is reported with
    // clients_dest.txt and the caller needs no second path.
    return {kTitreVerrou,
            QStringLiteral("Le fichier ") + BatchFileName(sourcePath)
                + QStringLiteral(" est déjà en cours de traitement (dans une fenêtre de Trivane ou par trivane-cli) : "
                                 "son fichier résultat ")
                + BatchFileName(BatchResultName(sourcePath)) + QStringLiteral(" est réservé à ce traitement.")
                + kParagraph
                + QStringLiteral("Attendez qu'il se termine, ou arrêtez-le, avant d'en lancer un autre sur ce "
                                 "fichier. Rien n'a été modifié.")};
}

MessageEchec MessageRepriseImpossible(const QString &reason)
{
    // reason has to be complete sentences with their own full stop, as the Raison functions return
    // them, because the paragraph break follows at once. The second paragraph says the files are
    // unchanged, so this must be returned before the run writes to either.
    return {kTitreRepriseImpossible,
            reason + kParagraph
                + QStringLiteral("Le traitement interrompu ne peut pas être repris : les fichiers résultat et "
                                 "rapport n'ont pas été modifiés.")};
}

MessageEchec MessageRienAReprendre(const QString &sourcePath, const QString &resultPath)
{
    // Names the result file it is given rather than deriving it from the source, so the caller
    // must pass the two paths of the same run.
    return {kTitreRienAReprendre,
            QStringLiteral("Le fichier résultat ") + BatchFileName(resultPath)
                + QStringLiteral(" existe déjà et aucun traitement interrompu de ") + BatchFileName(sourcePath)
                + QStringLiteral(" n'est à reprendre : rien n'a été modifié.")};
}

MessageEchec MessageResultatInaccessible(const QString &resultPath, bool reopened)
{
    // reopened changes only the verb, "rouvert" or "créé". The folder is named as well as the file
    // because the advice is about rights and space there.
    return {kTitreEcriture,
            QStringLiteral("Le fichier ") + BatchFileName(resultPath)
                + (reopened ? QStringLiteral(" n'a pas pu être rouvert dans le dossier ")
                            : QStringLiteral(" n'a pas pu être créé dans le dossier "))
                + FolderOf(resultPath) + QLatin1Char('.') + kParagraph
                + QStringLiteral("Veuillez vérifier que vous disposez des droits nécessaires pour écrire dans ce "
                                 "dossier et qu'il reste de la place sur le disque.")};
}

MessageEchec MessageRepriseOccupee(const QString &progressPath)
{
    // The last sentence promises that the earlier run can still be resumed. That holds only if the
    // failure came before the old progress file and the result file were altered.
    return {kTitreEcriture,
            QStringLiteral("Le fichier de reprise ") + BatchFileName(progressPath)
                + QStringLiteral(" n'a pas pu être remplacé dans le dossier ") + FolderOf(progressPath)
                + QStringLiteral(" : il est sans doute ouvert dans un autre programme, ou vous ne disposez pas des "
                                 "droits nécessaires pour écrire dans ce dossier.")
                + kParagraph
                + QStringLiteral("Fermez-le dans cet autre programme, puis relancez le traitement. Rien n'a été "
                                 "modifié : le traitement précédent de ce fichier peut toujours être repris.")};
}

MessageEchec MessageCompteEpuise(const QString &resultPath)
{
    // The run writes no report here: the tail names the result file alone.
    return {kTitreCompteEpuise,
            QStringLiteral("Le crédit de votre compte n'est pas suffisant pour terminer le traitement en cours.")
                + kParagraph + TexteSuiteInterruption(resultPath, QString(), false)};
}

MessageEchec MessagePerteConnexion(const QString &number, const FailureInfo &why)
{
    // A known cause is said as such (a name not found, a refused connection
    // or proxy login, a certificate, a time-out); only an unknown one sends
    // the user to check the connection.
    const MessageEchec known = MessagePourEchec(why);
    // An empty title is how MessagePourEchec says it does not know the cause. Otherwise section
    // keeps what precedes the first blank line: "A.", blank line, "B." gives "A.", and a body
    // without a blank line is kept whole. The advice is dropped because the run adds its own
    // paragraphs after this message.
    const QString cause = known.titre.isEmpty()
        ? QStringLiteral("Veuillez vérifier votre connexion au réseau Internet.")
        : known.texte.section(kParagraph, 0, 0);
    return {kTitreConnexion,
            QStringLiteral("Le service Olmero n'a pas répondu à la recherche du numéro ") + number
                + QStringLiteral(". ") + cause};
}

MessageEchec MessageErreursDeSuite(const QString &error, int inRow, const QString &number)
{
    // Each arg call fills the lowest-numbered marker left, so error must come before inRow. The
    // caller decides how many errors in a row stop the run; here the figure is only quoted.
    return {kTitreErreurs,
            QStringLiteral("Le service Olmero a répondu par une erreur (%1) à %2 recherches de suite, la dernière pour "
                           "le numéro ")
                    .arg(error)
                    .arg(inRow)
                + number + QLatin1Char('.')};
}

MessageEchec MessageResultatIncomplet(const QString &resultPath, const QString &error)
{
    // error is the cause as the caller received it, set in parentheses. No advice follows, unlike
    // MessageResultatInaccessible, since the paragraph on what the run leaves behind comes next.
    return {kTitreEcriture,
            QStringLiteral("Le fichier ") + BatchFileName(resultPath)
                + QStringLiteral(" n'a pas pu être complété dans le dossier ") + FolderOf(resultPath)
                + QStringLiteral(" (") + error + QStringLiteral(").")};
}

MessageEchec MessageSourceIllisibleEnCours(const QString &sourcePath)
{
    return {kTitreSourceIllisible, RaisonSourceIllisible(sourcePath)};
}

MessageEchec MessageRapportNonEcrit(const QString &reportPath, const QString &error, const QString &resultPath)
{
    // The run did finish, so TexteSuiteInterruption, which says it was interrupted, cannot be used
    // here; the text points to the result file directly.
    return {kTitreEcriture,
            QStringLiteral("Le rapport du traitement n'a pas pu être écrit dans le fichier ")
                + BatchFileName(reportPath) + QStringLiteral(" (") + error + QStringLiteral(").") + kParagraph
                + QStringLiteral("Le traitement est toutefois terminé : vous pouvez récupérer son contenu dans le "
                                 "fichier ")
                + BatchFileName(resultPath)
                + QStringLiteral(". Pour accéder à ce fichier, il vous suffit de cliquer sur le bouton 'Accéder au "
                                 "résultat'")};
}

QString TexteSuiteInterruption(const QString &resultPath, const QString &reportPath, bool reportWritten)
{
    // Opens with "Celui-ci", so it reads properly only after a paragraph about the run.
    QString tail = QStringLiteral("Celui-ci a donc été interrompu. Vous pouvez toutefois récupérer le contenu du "
                                  "traitement réalisé dans le fichier ")
        + BatchFileName(resultPath);
    // reportPath is read only in this branch, which is why MessageCompteEpuise can pass an empty
    // one with false. The closing sentence is plural for two files and singular for one.
    if (reportWritten)
        tail += QStringLiteral(" et son rapport dans le fichier ") + BatchFileName(reportPath)
            + QStringLiteral(". Pour accéder à ces fichiers, il vous suffit de cliquer sur le bouton 'Accéder au "
                             "résultat'");
    else
        tail += QStringLiteral(". Pour accéder à ce fichier, il vous suffit de cliquer sur le bouton 'Accéder au "
                               "résultat'");
    return tail;
}

QString TexteRapportPresent(const QString &reportPath)
{
    return QStringLiteral("Le rapport du traitement se trouve dans le fichier ") + BatchFileName(reportPath)
        + QLatin1Char('.');
}

QString TexteRapportAbsent(const QString &reportPath)
{
    return QStringLiteral("Le rapport du traitement n'a pas pu être écrit dans le fichier ") + BatchFileName(reportPath)
        + QLatin1Char('.');
}

QString RaisonSourceIllisible(const QString &sourcePath)
{
    return QStringLiteral("Le fichier ") + BatchFileName(sourcePath) + QStringLiteral(" n'a pas pu être lu.");
}

QString RaisonSourceModifiee(const QString &sourcePath)
{
    // Speaks only of the part before the stopping place, so the caller must have compared just
    // that part; lines changed further on do not justify this reason.
    return QStringLiteral("Le fichier source ") + BatchFileName(sourcePath)
        + QStringLiteral(" a été modifié avant l'endroit où le traitement s'était arrêté (ligne ajoutée, supprimée "
                         "ou modifiée).");
}

QString RaisonDecomptesImpossibles(const QString &sourcePath)
{
    // Takes the source path and derives the progress file's name: clients.txt gives
    // clients_dest.txt.reprise. The reasons below receive names ready to print and insert them as
    // they are.
    return QStringLiteral("Les décomptes du fichier de reprise ") + BatchFileName(BatchProgressName(sourcePath))
        + QStringLiteral(" dépassent les numéros du fichier source ") + BatchFileName(sourcePath) + QLatin1Char('.');
}

QString RaisonRepriseIllisible(const QString &progressName)
{
    // ReadBatchProgress gives this when the path is not a regular file, exceeds 1 GiB or cannot be
    // opened; a progress file that does not exist yields no reason at all.
    return QStringLiteral("Le fichier de reprise ") + progressName + QStringLiteral(" n'a pas pu être lu.");
}

QString RaisonRepriseEtrangere(const QString &progressName)
{
    // Chosen when the file is shorter than 16 bytes or does not begin with the expected marker,
    // before any checksum is looked at.
    return QStringLiteral("Le fichier ") + progressName
        + QStringLiteral(" n'est pas un fichier de reprise de Trivane.");
}

QString RaisonRepriseEndommagee(const QString &progressName)
{
    return QStringLiteral("Le fichier de reprise ") + progressName + QStringLiteral(" est endommagé ou incomplet.");
}

QString RaisonRepriseRecente(const QString &progressName)
{
    // The version is compared only after the header's checksum has matched, so a garbled version
    // number is reported as damage instead. Version 0 also counts as damage.
    return QStringLiteral("Le fichier de reprise ") + progressName
        + QStringLiteral(" a été écrit par une version plus récente de Trivane.");
}

QString RaisonChoixAbonnes(bool wasPremierSeul)
{
    // Called only when the stored choice differs from the present one, which lets each branch
    // describe the new run as the opposite of the old.
    return wasPremierSeul ? QStringLiteral("Le traitement interrompu n'écrivait que le premier abonné trouvé pour "
                                           "chaque numéro ; celui-ci les écrirait tous.")
                          : QStringLiteral("Le traitement interrompu écrivait tous les abonnés trouvés pour chaque "
                                           "numéro ; celui-ci n'écrirait que le premier.");
}

QString RaisonResultatIntrouvable(const QString &resultName)
{
    return QStringLiteral("Le fichier résultat ") + resultName
        + QStringLiteral(" du traitement interrompu est introuvable ou illisible.");
}

QString RaisonResultatModifie(const QString &resultName)
{
    // Given when no recorded state fits the file's length and last bytes. If the latest state ends
    // at byte 5000, a file of 5001 bytes is refused this way, even if the first 5000 are intact.
    return QStringLiteral("Le fichier résultat ") + resultName
        + QStringLiteral(" a été modifié depuis l'interruption du traitement.");
}

QString RaisonDecomptesResultat(const QString &progressName, const QString &resultName)
{
    // The reader expects one header line plus a line for each subscriber found and each unanswered
    // number: 12 found and 3 unanswered require 16 lines, and any other total gives this reason.
    return QStringLiteral("Les décomptes du fichier de reprise ") + progressName
        + QStringLiteral(" ne correspondent pas aux lignes du fichier résultat ") + resultName + QLatin1Char('.');
}

MessageEchec QuestionReprise(const QString &sourcePath, qint64 left)
{
    // + binds tighter than ?:, so each branch is a whole concatenation, and the inner test on 1
    // needs its parentheses. With left at 0 only the report is missing, and the text says no
    // number is looked up again; 1 gives "1 numéro reste", 3 gives "3 numéros restent". Each
    // branch starts with a space because it is joined to the file name.
    const QString state = left == 0 ? QStringLiteral(" est allé jusqu'au bout, mais son rapport n'a pas été écrit.")
            + QStringLiteral("\r\n\r\nReprendre (le rapport est écrit, aucun numéro n'est de nouveau "
                             "recherché), ou recommencer depuis le début (les fichiers résultat et rapport "
                             "seront remplacés) ?")
                                    : QStringLiteral(" a été interrompu : ") + QString::number(left)
            + (left == 1 ? QStringLiteral(" numéro reste à traiter.") : QStringLiteral(" numéros restent à traiter."))
            + QStringLiteral("\r\n\r\nReprendre là où il s'est arrêté, ou recommencer depuis le début (les "
                             "fichiers résultat et rapport seront remplacés) ?");
    return {QStringLiteral("Reprendre le traitement interrompu ?"),
            QStringLiteral("Le traitement de ") + BatchFileName(sourcePath) + state};
}

MessageEchec QuestionRepriseImpossible(const QString &reason)
{
    // Takes the same reason as MessageRepriseImpossible, but warns of what restarting would
    // replace instead of stating that nothing changed, since the user may still choose to restart.
    return {kTitreRepriseImpossible,
            reason
                + QStringLiteral("\r\n\r\nRecommencer le traitement depuis le début remplacera les fichiers résultat "
                                 "et rapport.")};
}

MessageEchec QuestionDejaTraite(const QString &sourcePath)
{
    // Warns of both costs of a second run, units spent again and files replaced, because the
    // answer decides whether they are incurred.
    return {QStringLiteral("Fichier déjà traité"),
            QStringLiteral("Le fichier ") + BatchFileName(sourcePath)
                + QStringLiteral(" a déjà été traité : son résultat se trouve dans le fichier ")
                + BatchFileName(BatchResultName(sourcePath))
                + QStringLiteral(".\r\n\r\nLe traiter de nouveau recherchera chaque numéro une nouvelle fois (des "
                                 "unités seront décomptées) et remplacera les fichiers résultat et rapport.")};
}
