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
// The same with the window's methods answered by `view`, which must outlive the table too.
DispatchTable MakeVorlatixDispatchTable(CVorlatixDoc& doc, CVorlatixView& view);
// The same with the main window's methods answered by `frame`, which must outlive the table as well;
// CloseApp then closes the window too.
DispatchTable MakeVorlatixDispatchTable(CVorlatixDoc& doc, CVorlatixView& view, MainFramePort& frame);
