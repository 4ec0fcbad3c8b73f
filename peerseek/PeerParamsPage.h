/// @brief The parameter page as the entry points use it, without the window library's headers: the current page, made,
/// read and filled.
#pragma once

class QWidget;
class CQueryPluginPP;

namespace peerpage {

/// A new page, a child of the parent, in *page; it becomes the current
/// page. The program owns it.
bool newPage(QWidget** page, QWidget* parent);
/// The current page's boxes into the record (active := "P2P Searches"):
/// false without a current page or once its window is gone.
bool pageToRecord(CQueryPluginPP& record);
/// The record into the current page's boxes; false as pageToRecord.
bool recordToPage(const CQueryPluginPP& record);
/// At unload: every page still there is destroyed, since its code is about
/// to go with the library.
void destroyPages();

}  // namespace peerpage
