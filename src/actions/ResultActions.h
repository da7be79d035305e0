#pragma once
// The three actions on a shown result -- copy, print, send by e-mail -- as
// texts and addresses built from the record the single-record panel shows.
// Nothing here knows a widget.
#include "results/Records.h"

#include <QString>

// The clipboard text of a record, as its panel shows it (full or restricted
// form), lines ended by CR LF. The name goes whole, even when the panel had
// to shorten it with "..." to fit.
QString CopieTexte(const SubscriberRecord &record);

// Position of the shown record in the result list, counted from 1: the
// place marker 2 means the second record of the page.
int PositionAffichee(int resultIndex, bool marker2);

// Plain DATAS value of the print page: the record's number with its spaces
// removed, "_", the position, "_P" (full) or "_S" (restricted).
QString ImpressionDatas(const QString &number, int position, bool fullPanel);
// The print page for a plain DATAS value, scrambled with key (-1: a fresh
// random key at every call).
QString ImpressionAddress(const QString &serviceBase, const QString &plainDatas, int key = -1);

// The e-mail page for the stored login and the record's whole text. Both
// values are percent-encoded whole (UTF-8), so "&", "+", "#", "%" and line
// breaks reach the page as the record holds them.
QString EnvoyerMailAddress(const QString &serviceBase, const QString &login, const QString &record);
