#pragma once
// The skin's pictograms, drawn from the SVG files of chrome/skin/. Two
// forms, one chosen by the build: SkinPictures_svg.cpp renders the SVG
// itself (Qt SVG), SkinPictures_png.cpp draws the PNG renderings of the
// same files made at build time at 1x and 2x (chrome/skinpng), for a Qt
// without its SVG module (the Windows build).
#include <QRectF>
#include <QString>

class QPainter;

// Draws pictogram `name` (a file of chrome/skin/ without ".svg") filling box.
void DrawSkinPicture(QPainter &p, const QString &name, const QRectF &box);
