/// @brief CImageTools: the pure image functions of the owner-drawn widgets and
/// the icon registry: the grey copy of an image and the shift of a colour.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>

class CImageTools {
 public:
  /// Every pixel that is black stays black; any other becomes the grey
  /// int(0.299 red + 0.587 green + 0.114 blue) on its three channels. The
  /// alpha (the image's mask) is kept.
  static QImage GreyCopy(const QImage& image);
  static QPixmap GreyCopy(const QPixmap& pixmap);

  /// Adds offset to the three channels together: a positive offset by at most
  /// what keeps every channel <= 255, a negative one by at most what keeps
  /// every channel >= 0. The alpha is kept.
  static QColor ShiftColor(const QColor& color, int offset);

  /// A drawn image without alpha: light grey, red, green and blue 192, is the
  /// transparent colour.
  static QImage MaskLightGrey(const QImage& image);
};
