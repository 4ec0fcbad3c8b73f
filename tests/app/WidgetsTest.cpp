// The owner-drawn widgets: colours, grey copies, the image and themed
// buttons' looks, the toggle button's state, the colour combo, and the
// images they show.
#include "app/CColorChooser.h"
#include "app/CCtrlColorCombo.h"
#include "widgets/CCtrlImageButton.h"
#include "widgets/CCtrlToggleButton.h"
#include "widgets/CIconRegistry.h"
#include "widgets/CImageTools.h"
#include "widgets/CThemeHelper.h"
#include "widgets/CThemedButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace {

// Forces the alpha to opaque, so a pixel read from a grab can be compared with QColor::rgb(),
// which is opaque as well.
QRgb rgb(QRgb pixel) { return pixel | 0xFF000000u; }
QRgb rgb(const QColor& color) { return color.rgb(); }
QImage argb(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

// Grey everywhere, black where the original is, the same alpha (pixmaps keep
// their pixels premultiplied, so a channel may differ by one).
bool IsGreyCopyOf(const QImage& grey, const QImage& original) {
  // Sizes must match before any pixel is read, as both images are indexed with the same
  // coordinates. Two null images also pass, so SetIconByResourceId first asserts that its icon is
  // not null.
  if (grey.size() != original.size()) return false;
  for (int y = 0; y < grey.height(); ++y)
    for (int x = 0; x < grey.width(); ++x) {
      const QRgb g = grey.pixel(x, y), o = original.pixel(x, y);
      // Alpha has to match exactly, while neighbouring channels may be one step apart.
      if (qAlpha(g) != qAlpha(o) || std::abs(qRed(g) - qGreen(g)) > 1 || std::abs(qGreen(g) - qBlue(g)) > 1) return false;
      // Only opaque pixels are held to exact black; a translucent one may have lost colour detail
      // when it was premultiplied.
      if (qAlpha(o) == 255 && (o & 0xFFFFFF) == 0 && (g & 0xFFFFFF) != 0) return false;
      // The cast cuts off the fraction: pure red gives 0.299 * 255 = 76.245, so 76 is expected.
      const int expected = static_cast<int>(0.299 * qRed(o) + 0.587 * qGreen(o) + 0.114 * qBlue(o));
      if (qAlpha(o) == 255 && (o & 0xFFFFFF) != 0 && std::abs(qRed(g) - expected) > 1) return false;
    }
  return true;
}

TEST(WidgetImageTest, ShiftColorAndItsRefusals) {
  struct Case {
    int index, offset;
    // The offset is limited once for all three channels, so their differences survive. With -50 on
    // (30, 100, 200), red can only fall by 30, so each channel falls by 30 and gives (0, 70, 170).
    // With 255 on (0, 10, 0), green has room for 245, which gives (245, 255, 245).
    QColor before, after;
    // 0 means shifted, 3 an index outside 0 to 5, and 5 an offset that is too large either way,
    // such as 300 or -256. Refused rows have equal before and after colours, since a refusal must
    // change nothing.
    int result;
  } cases[] = {
      {0, 30, QColor(240, 240, 240), QColor(255, 255, 255), 0},  // limited to 15
      {0, 30, QColor(212, 208, 200), QColor(242, 238, 230), 0},
      {2, -50, QColor(30, 100, 200), QColor(0, 70, 170), 0},     // stops at 0 on red
      {5, 255, QColor(0, 10, 0), QColor(245, 255, 245), 0},
      {6, 30, QColor(1, 2, 3), QColor(1, 2, 3), 3},
      {-1, 30, QColor(1, 2, 3), QColor(1, 2, 3), 3},
      {0, 300, QColor(1, 2, 3), QColor(1, 2, 3), 5},
      {0, -256, QColor(1, 2, 3), QColor(1, 2, 3), 5},
  };
  for (const Case& c : cases) {
    CCtrlImageButton button;
    // The refused indexes -1 and 6 have no array entry, so those rows watch entry 0 instead and
    // still pass the bad index to ShiftColor.
    const int index = c.index >= 0 && c.index < 6 ? c.index : 0;
    button.m_crColors[index] = c.before;
    EXPECT_EQ(button.ShiftColor(c.index, c.offset, true), c.result) << c.index << " " << c.offset;
    EXPECT_EQ(button.m_crColors[index], c.after) << c.index << " " << c.offset;
  }
}

TEST(WidgetImageTest, GreyCopyKeepsBlackAndAlpha) {
  QImage image(3, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(255, 0, 0, 255));
  image.setPixel(1, 0, qRgba(0, 0, 0, 255));
  image.setPixel(2, 0, qRgba(10, 200, 30, 77));
  const QImage grey = CImageTools::GreyCopy(image);
  EXPECT_EQ(grey.pixel(0, 0), qRgba(76, 76, 76, 255));
  EXPECT_EQ(grey.pixel(1, 0), qRgba(0, 0, 0, 255));
  // 2.99 + 117.4 + 3.42 = 123.81, cut to 123. The comparison can be exact here because plain
  // ARGB32 is not premultiplied, and alpha 77 must come through without darkening the grey.
  const int g = static_cast<int>(0.299 * 10 + 0.587 * 200 + 0.114 * 30);
  EXPECT_EQ(grey.pixel(2, 0), qRgba(g, g, g, 77));
}

// Puts the pointer over the button as the window system would tell it.
void hover(QWidget& widget) {
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget.mapToGlobal(QPointF(2, 2)));
  // sendEvent delivers before it returns, so callers can check the hover state on the next line;
  // the widget need not be shown.
  QApplication::sendEvent(&widget, &enter);
}

class ThemeEnvironment {
 public:
  explicit ThemeEnvironment(bool themed) {
    if (themed)
      unsetenv("YV_NO_THEME");
    else
      setenv("YV_NO_THEME", "1", 1);
    // Created only after the variable is set or cleared, so the helper starts under the chosen
    // setting.
    helper = std::make_unique<CThemeHelper>();
  }
  // The variable is removed rather than put back, so the setting does not leak into later tests.
  ~ThemeEnvironment() { unsetenv("YV_NO_THEME"); }
  std::unique_ptr<CThemeHelper> helper;
};

TEST(WidgetButtonTest, WithoutThemeTheFrameIsRaisedWhenHoveredAndSunkenWhenPressed) {
  // Declared before the button and so destroyed after it, because the button is handed a raw
  // pointer to the helper.
  ThemeEnvironment env(false);
  EXPECT_FALSE(env.helper->IsAppThemed());
  EXPECT_EQ(env.helper->OpenThemeData(nullptr, "BUTTON"), nullptr);
  CThemedButton button;
  EXPECT_EQ(button.m_bDrawBorder, 0);
  button.SetThemeHelper(env.helper.get());
  EXPECT_EQ(button.m_bDrawBorder, 1);
  button.resize(80, 25);
  const QColor light = button.palette().color(QPalette::Light), dark = button.palette().color(QPalette::Dark);
  // If the two colours were equal, raised and sunken frames would look the same and the corner
  // checks below would prove nothing.
  ASSERT_NE(light, dark);

  const QImage rest = button.grab().toImage();
  EXPECT_EQ(rgb(rest.pixel(0, 0)), rgb(button.m_crColors[2]));  // no frame at rest

  hover(button);
  EXPECT_EQ(button.m_bMouseOnButton, 1);
  const QImage hot = button.grab().toImage();
  EXPECT_EQ(rgb(hot.pixel(0, 0)), rgb(light));
  // (79, 24) is the last pixel of an 80 by 25 button: a raised frame is light at the top left and
  // dark at the bottom right, and pressing swaps the two.
  EXPECT_EQ(rgb(hot.pixel(79, 24)), rgb(dark));

  button.setDown(true);
  const QImage pressed = button.grab().toImage();
  EXPECT_EQ(rgb(pressed.pixel(0, 0)), rgb(dark));
  EXPECT_EQ(rgb(pressed.pixel(79, 24)), rgb(light));
  EXPECT_EQ(button.m_bIsPressed, 1);
}

TEST(WidgetButtonTest, WithThemeTheStyleDrawsTheBevelOfEachState) {
  ThemeEnvironment env(true);
  CThemedButton button;
  button.SetThemeHelper(env.helper.get());
  EXPECT_EQ(button.m_bDrawBorder, 0);
  button.resize(80, 25);
  const QImage rest = button.grab().toImage();
  hover(button);
  const QImage hot = button.grab().toImage();
  button.setDown(true);
  const QImage pressed = button.grab().toImage();
  // Released before it is disabled, so that the last image differs from the one at rest by the
  // disabled state and not by a button still held down.
  button.setDown(false);
  button.setEnabled(false);
  const QImage disabled = button.grab().toImage();

  // The image button alone fills one flat colour; the bevel does not.
  CCtrlImageButton plain;
  // Same size as the themed button; images of different sizes are unequal anyway, and the
  // comparison would pass for the wrong reason.
  plain.resize(80, 25);
  const QImage flat = plain.grab().toImage();
  EXPECT_NE(rest, flat);
  EXPECT_NE(rest, hot);
  EXPECT_NE(rest, pressed);
  EXPECT_NE(hot, pressed);
  EXPECT_NE(rest, disabled);
  // No frame of ours over the style's.
  EXPECT_NE(rgb(hot.pixel(0, 0)), rgb(button.palette().color(QPalette::Light)));
}

TEST(WidgetButtonTest, HoverEndsOnLeaveFocusLossDeactivationAndDisabling) {
  struct Case {
    const char* what;
    std::function<void(CCtrlImageButton&)> end;
  } cases[] = {
      {"leave", [](CCtrlImageButton& b) { QEvent e(QEvent::Leave); QApplication::sendEvent(&b, &e); }},
      {"focus", [](CCtrlImageButton& b) { QFocusEvent e(QEvent::FocusOut); QApplication::sendEvent(&b, &e); }},
      {"deactivation", [](CCtrlImageButton& b) { QEvent e(QEvent::WindowDeactivate); QApplication::sendEvent(&b, &e); }},
      {"disabled", [](CCtrlImageButton& b) { b.setEnabled(false); }},
  };
  for (const Case& c : cases) {
    QWidget parent;
    // The parent owns the button and deletes it at the end of each round, so every case starts
    // with a fresh one.
    auto* button = new CCtrlImageButton(&parent);
    hover(*button);
    // Without a hover that really began, the 0 expected below would be true from the start.
    ASSERT_EQ(button->m_bMouseOnButton, 1) << c.what;
    c.end(*button);
    EXPECT_EQ(button->m_bMouseOnButton, 0) << c.what;
  }
}

TEST(WidgetButtonTest, SetIconByResourceId) {
  CCtrlImageButton button;
  // A second argument of -2 fills entry 1 with a grey copy of the first icon, 0 leaves entry 1
  // empty, and another id loads that icon there.
  EXPECT_EQ(button.SetIcon(276, -2), 0);
  ASSERT_FALSE(button.m_icons[0].hIcon.isNull());
  EXPECT_EQ(button.m_icons[0].dwWidth, 16);
  EXPECT_TRUE(IsGreyCopyOf(argb(button.m_icons[1].hIcon), argb(button.m_icons[0].hIcon)));
  EXPECT_EQ(button.SetIcon(276, 0), 0);
  EXPECT_TRUE(button.m_icons[1].hIcon.isNull());
  EXPECT_EQ(button.SetIcon(276, 374), 0);
  EXPECT_FALSE(button.m_icons[1].hIcon.isNull());
  // One unknown id in either place returns 1 and empties both entries, even when the other id is
  // valid, as 276 is in the second pair.
  for (auto ids : {std::pair{99999, 0}, std::pair{276, 99999}}) {
    EXPECT_EQ(button.SetIcon(ids.first, ids.second), 1);
    EXPECT_TRUE(button.m_icons[0].hIcon.isNull());
    EXPECT_TRUE(button.m_icons[1].hIcon.isNull());
  }
}

TEST(WidgetButtonTest, TheIconAtRestIsEntryOneAndCentredWithoutCaption) {
  CCtrlImageButton button;
  // A 16 pixel icon centred in 28 leaves (28 - 16) / 2 = 6 on each side, so button pixel (14, 14)
  // shows icon pixel (8, 8).
  button.resize(28, 28);
  button.SetIcon(527, -2);
  const QImage rest = button.grab().toImage();
  hover(button);
  const QImage hot = button.grab().toImage();
  const QImage grey = argb(button.m_icons[1].hIcon);
  const QImage colour = argb(button.m_icons[0].hIcon);
  // The arrow's centre, at (6 + 8, 6 + 8).
  EXPECT_EQ(rgb(rest.pixel(14, 14)), rgb(grey.pixel(8, 8)));
  EXPECT_EQ(rgb(hot.pixel(14, 14)), rgb(colour.pixel(8, 8)));
}

TEST(WidgetToggleTest, TheParentSeesTheNewStateInItsClickHandler) {
  CCtrlToggleButton button;
  button.resize(100, 30);
  button.SetIcon(307);
  EXPECT_EQ(button.m_nState, 1);
  EXPECT_FALSE(button.m_hIconGrey.isNull());
  std::vector<int> seen;
  // Records the state as a connected slot sees it, which requires the button to switch before
  // clicked is emitted. From 1, two clicks must give 0 and then 1.
  QObject::connect(&button, &QPushButton::clicked, [&] { seen.push_back(button.m_nState); });
  QTest::mouseClick(&button, Qt::LeftButton);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(seen, (std::vector<int>{0, 1}));
  // In state 1 the edge near the bottom is black; after Reset the same pixel has the plain button
  // colour.
  EXPECT_EQ(QColor(button.grab().toImage().pixel(50, 28)), QColor(Qt::black));
  button.Reset();
  EXPECT_EQ(button.m_nState, 0);
  const QImage raised = button.grab().toImage();
  EXPECT_EQ(rgb(raised.pixel(50, 28)), rgb(button.palette().color(QPalette::Button)));  // no bottom edge
  EXPECT_EQ(rgb(raised.pixel(0, 15)), rgb(button.palette().color(QPalette::Midlight)));
}

TEST(WidgetColorComboTest, RowsCurrentColourAndCustomColour) {
  CCtrlColorCombo combo;
  ASSERT_EQ(combo.count(), 12);
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(combo.itemText(0), QStringLiteral("Current Color"));
  EXPECT_EQ(combo.itemText(10), QStringLiteral("Fuchsia"));
  EXPECT_EQ(combo.itemData(5).value<QColor>(), QColor(255, 127, 0));
  EXPECT_EQ(combo.itemText(11), QStringLiteral("Custom..."));
  EXPECT_EQ(combo.itemData(11).value<QColor>(), QColor(Qt::white));

  combo.resize(160, 24);
  combo.SetCurrentColor(QColor(10, 120, 200));
  EXPECT_EQ(combo.GetSelectedColor(), QColor(10, 120, 200));
  const QImage shown = combo.grab().toImage();
  int swatch = 0;
  // Counts the pixels of the chosen colour along the middle line of the closed combo.
  for (int x = 0; x < 160; ++x) swatch += rgb(shown.pixel(x, 12)) == qRgb(10, 120, 200);
  EXPECT_GT(swatch, 10);

  QColor offered;
  bool accept = false;
  // Stands in for the colour dialog: the colour passed in is the one offered, and a new one counts
  // only when true is returned.
  CColorChooser::SetChooser([&](QColor& c, QWidget*) {
    offered = c;
    if (accept) c = QColor(1, 2, 3);
    return accept;
  });
  combo.setCurrentIndex(CCtrlColorCombo::kCustomRow);
  // setCurrentIndex does not emit activated, which stands for a user's choice, so the signal is
  // emitted by hand.
  emit combo.activated(CCtrlColorCombo::kCustomRow);
  EXPECT_EQ(offered, QColor(Qt::white));
  EXPECT_EQ(combo.GetSelectedColor(), QColor(Qt::white));  // cancelled
  accept = true;
  emit combo.activated(CCtrlColorCombo::kCustomRow);
  EXPECT_EQ(combo.currentIndex(), CCtrlColorCombo::kCustomRow);
  EXPECT_EQ(combo.GetSelectedColor(), QColor(1, 2, 3));
  // The chooser captures locals of this test by reference, so it must be removed before they go
  // out of scope.
  CColorChooser::SetChooser({});

  QColor variable(9, 9, 9);
  DDX_ColorCombo(false, combo, variable);
  EXPECT_EQ(variable, QColor(9, 9, 9));
  // True copies the selected colour into the variable. The call with false left the variable
  // alone, and the result here shows that it left the selection alone too.
  DDX_ColorCombo(true, combo, variable);
  EXPECT_EQ(variable, QColor(1, 2, 3));
}

TEST(WidgetColorComboTest, TheSwatchEndsAtAQuarterOfTheRow) {
  // The pixels start uninitialised, so the white found around the swatch has to be painted by
  // DrawRow.
  QImage image(200, 20, QImage::Format_RGB32);
  QPainter painter(&image);
  QPalette palette;
  palette.setColor(QPalette::Base, Qt::white);
  CCtrlColorCombo::DrawRow(painter, image.rect(), QStringLiteral("Red"), Qt::red, false, false, true, palette);
  painter.end();
  EXPECT_EQ(rgb(image.pixel(10, 10)), rgb(QColor(Qt::red)));
  // A quarter of 200 is 50: the fill reaches x = 48, the frame takes 49, and the background begins
  // at 50.
  EXPECT_EQ(rgb(image.pixel(48, 10)), rgb(QColor(Qt::red)));
  EXPECT_EQ(rgb(image.pixel(49, 10)), rgb(QColor(Qt::black)));  // the frame's right edge, before 200 / 4
  EXPECT_EQ(rgb(image.pixel(1, 10)), rgb(QColor(Qt::white)));   // inset by 2
  EXPECT_EQ(rgb(image.pixel(50, 1)), rgb(QColor(Qt::white)));
}

TEST(IconRegistryTest, EveryIdResolvesToAnImageOfItsSizeWithOrWithoutTheTheme) {
  for (bool theme : {false, true}) {
    CIconRegistry::SetUseTheme(theme);
    for (int id : CIconRegistry::IconIds()) {
      const QPixmap image = CIconRegistry::IconImage(id);
      ASSERT_EQ(image.size(), QSize(16, 16)) << id;
      EXPECT_EQ(CIconRegistry::IconImage(id, 32).size(), QSize(32, 32)) << id;
    }
    for (const CIconRegistry::Strip& strip : CIconRegistry::ImageTable()) {
      const int count = static_cast<int>(strip.commands.size());
      // A strip holds one 24 pixel square per command side by side, so 4 commands make it 96 wide.
      EXPECT_EQ(CIconRegistry::Bitmap(strip.bitmap).size(), QSize(24 * count, 24)) << strip.bitmap;
      EXPECT_TRUE(IsGreyCopyOf(argb(CIconRegistry::Bitmap(strip.disabled)), argb(CIconRegistry::Bitmap(strip.bitmap))))
          << strip.disabled;
      // Positions count from 0, so count is the first one past the end and gives a null image.
      EXPECT_TRUE(CIconRegistry::StripImage(strip.bitmap, count).isNull());
      EXPECT_EQ(CIconRegistry::StripImage(strip.bitmap, count - 1).size(), QSize(24, 24));
    }
    EXPECT_FALSE(CIconRegistry::Bitmap(307).isNull());
    EXPECT_TRUE(CIconRegistry::Bitmap(308).isNull());
    EXPECT_TRUE(CIconRegistry::Icon(12345).isNull());
  }
  // Widths written out here, because the loop above takes its counts from the table itself and
  // would follow a wrong table.
  const std::pair<int, int> strips[] = {{502, 4}, {504, 4}, {506, 3}, {508, 5}, {510, 6},
                                        {512, 5}, {514, 10}, {516, 4}, {518, 3}, {521, 1}};
  for (auto [bitmap, count] : strips) EXPECT_EQ(CIconRegistry::Bitmap(bitmap).width(), 24 * count) << bitmap;
  for (int id : {136, 137, 138, 140, 141, 236}) EXPECT_TRUE(CIconRegistry::HasCursor(id)) << id;
  EXPECT_EQ(CIconRegistry::Cursor(140).pixmap().size(), QSize(32, 32));
}

TEST(IconRegistryTest, DrawnImagesTakeLightGreyAsTransparent) {
  CIconRegistry::SetUseTheme(false);
  const QImage folder = CIconRegistry::IconImage(374).toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(qAlpha(folder.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(folder.pixel(8, 10)), 255);
  QImage grey(2, 1, QImage::Format_RGB32);
  grey.setPixel(0, 0, qRgb(192, 192, 192));
  // One step off in blue is enough to stay opaque: only exactly (192, 192, 192) is masked.
  grey.setPixel(1, 0, qRgb(192, 192, 193));
  const QImage masked = CImageTools::MaskLightGrey(grey);
  EXPECT_EQ(qAlpha(masked.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(masked.pixel(1, 0)), 255);
  // The setting is static and would otherwise carry over into later tests.
  CIconRegistry::SetUseTheme(true);
}

}  // namespace
