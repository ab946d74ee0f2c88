// The automation methods of the document as a dispatch table: every method a client can name, with its
// dispatch id (its place in the table), its parameter and result types and, for the methods that are
// built, the handler that calls the document. Methods without a handler answer "not implemented".
#pragma once
#include "platform/automation/DispatchTable.h"
#include "server/CVorlatixDoc.h"

#include "server/CVorlatixView.h"
#include "server/MainFramePort.h"

// The handlers call `doc`, which must outlive the table. Without a view the methods of the window
// answer "not implemented".
DispatchTable MakeVorlatixDispatchTable(CVorlatixDoc& doc);
// The same with the window's methods answered by `view` and the main window's by `frame`, which must
// outlive the table too; CloseApp then closes the window as well. Every method of this table has its
// handler: both throw std::logic_error when a handler is missing, named twice or names no method.
DispatchTable MakeVorlatixDispatchTable(CVorlatixDoc& doc, CVorlatixView& view, MainFramePort& frame);
