/// @brief CIconRegistry: every image the program shows, by the resource id the
/// code quotes: item and pane icons, cursors, the tool-bar strips with their
/// disabled twins, the splash bitmap and the window icon.
#pragma once

#include "platform/Types.h"

#include <QCursor>
#include <QIcon>
#include <QPixmap>

#include <vector>

/// Images come from the Tango icon theme (package tango-icon-theme) where it
/// has a fitting one, else they are drawn here, so that nothing depends on
/// the theme being installed. A drawn image is made as a bitmap without alpha
/// whose light grey (192, 192, 192) is the transparent colour. User-interface
/// thread only.
class CIconRegistry {
 public:
  /// The window icon of the frame (also installed as the desktop's
  /// "yolvane" icon).
  static constexpr int kWindowIcon = 128;
  /// Tool-bar images are this many pixels square.
  static constexpr int kToolImageSize = 24;

  /// An icon by resource id, with its 16x16 image and larger ones; a null
  /// icon for an id that names none.
  static QIcon Icon(int id);
  /// The icon's image at a size (16 by default), or a null pixmap.
  static QPixmap IconImage(int id, int size = 16);
  static bool HasIcon(int id);

  /// A cursor by resource id; the arrow for an id that names none.
  static QCursor Cursor(int id);
  static bool HasCursor(int id);

  /// A bitmap by resource id: the ten tool-bar strips (kToolImageSize high,
  /// one square image per command), their disabled twins (the grey copy)
  /// and the splash 307. A null pixmap for an id that names none.
  static QPixmap Bitmap(int id);
  /// One image of a strip (or of its disabled twin), addressed as
  /// (bitmap, index); null when the pair names none.
  static QPixmap StripImage(int bitmap, int index);

  /// The image table of the menus and tool bars: each strip, its disabled
  /// twin and its commands in image order.
  struct Strip {
    int bitmap;
    int disabled;
    std::vector<UINT> commands;
  };
  static const std::vector<Strip>& ImageTable();
  /// Where a command's image is; false for a command without one.
  static bool FindCommandImage(UINT command, int& bitmap, int& index);
  /// The command's image as an icon (its disabled form from the twin), or a
  /// null icon.
  static QIcon CommandIcon(UINT command);

  /// Every id that names an icon, a cursor or a bitmap.
  static std::vector<int> IconIds();
  static std::vector<int> CursorIds();
  static std::vector<int> BitmapIds();

  /// Whether the theme is looked at (true by default); false draws every
  /// image here, as on a machine without the theme.
  static void SetUseTheme(bool use);
  static bool UsesTheme();
};
