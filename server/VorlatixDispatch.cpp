/*
 * Builds the dispatch table by joining two lists on the method name: the shapes, which fix each
 * method's id and types, and the handlers, small lambdas that unpack the arguments, call the
 * document, view or main window and wrap the result. The handlers are gathered group by group into
 * one Handlers map, which is handed to JoinHandlers and then dropped. They hold references to the
 * objects they call, so those are read afresh at each call and nothing is cached here. A new
 * method needs a shape and a handler under exactly the same name, with the wrapper that matches
 * the declared result type.
 */
#include "server/VorlatixDispatch.h"

#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

using T = AutomationType;

// In dispatch id order: a method's id is its place here, from 1.
const std::vector<DispatchShape>& MethodShapes() {
    // OpenRefForm is id 1, LoadDocForm 2 and CloseApp 3. A line inserted or removed in the middle
    // shifts the id of every method after it, and a client that calls by id would then reach
    // another method; new methods therefore go at the end. The list is built once, at the first
    // call, and shared by both tables.
    static const std::vector<DispatchShape> shapes{
        {"OpenRefForm", {T::String}, T::Bool},
        {"LoadDocForm", {T::String}, T::Bool},
        {"CloseApp", {}, T::Void},
        {"GetFieldName", {T::Short}, T::Variant},
        {"GetNumFields", {}, T::Short},
        {"HighlightSelRgn", {T::Short}, T::Void},
        {"HighlightSelGroup", {T::Short}, T::Void},
        {"SetWndPos", {}, T::Void},
        {"GetRefFileName", {}, T::String},
        {"GetFieldValue", {T::Short}, T::Variant},
        {"GetChkboxValue", {T::Short}, T::Variant},
        {"GetGroupChkboxValue", {T::Short}, T::Variant},
        {"GetIndexCol", {T::Short}, T::Short},
        {"GetIndexField", {T::Short}, T::Short},
        {"IsChkbox", {T::Short}, T::Bool},
        {"GetEndIndexInThisGroup", {T::Short}, T::Short},
        {"IsSingleSelGroup", {T::Short}, T::Bool},
        {"RedoRegister", {}, T::Bool},
        {"CheckSimilarity", {}, T::Bool},
        {"DisplayFormImage", {}, T::Void},
        {"IsRotated", {}, T::Bool},
        {"GetCkboxType", {T::Short}, T::Short},
        {"GetHeadText", {T::Short}, T::String},
        {"GetDtAttrFormu1", {}, T::String},
        {"GetDtAttrFormu2", {}, T::String},
        {"GetDtAttrShowInput", {}, T::Bool},
        {"GetDtAttrInputTitle", {}, T::String},
        {"GetDtAttrInputMsg", {}, T::String},
        {"GetDtAttrIgBlank", {}, T::Bool},
        {"GetDtAttrShowErr", {}, T::Bool},
        {"GetDtattrErrTitle", {}, T::String},
        {"GetDtAttrErrMsg", {}, T::String},
        {"GetDtAttrName", {}, T::String},
        {"GetDtAttrType", {}, T::Short},
        {"GetDtAttrDataEq", {}, T::Short},
        {"GetDtAttrErrStyle", {}, T::Short},
        {"GetSingleSelCkboxListStr", {}, T::String},
        {"SetCurField", {T::Short}, T::Void},
        {"GetYesNoStr", {}, T::String},
        {"GetCkAttrDesc", {}, T::String},
        {"GetCkAttrGroupName", {}, T::String},
        {"GetCkAttrGroupIndex", {}, T::Short},
        {"GetCkAttrInputTitle", {}, T::String},
        {"GetCkAttrInputMsg", {}, T::String},
        {"GetCkAttrShowInput", {}, T::Bool},
        {"GetCkAttrType", {}, T::Short},
        {"GetCkAttrValueInx", {}, T::Short},
        {"GetSimilarity", {}, T::Double},
        {"IsAutoOrient", {}, T::Bool},
        {"IsAutoScale", {}, T::Bool},
        {"IsMaxSkew", {}, T::Bool},
        {"SetFromClient", {T::Bool}, T::Void},
        {"SetClientOpen", {T::Bool}, T::Void},
        {"GetSkew", {}, T::Float},
        {"GetOrient", {}, T::Bool},
        {"GetXOffset", {}, T::Long},
        {"GetYOffset", {}, T::Long},
        {"GetMaxSkew", {}, T::Short},
        {"GetSettingLevel", {}, T::Float},
        {"ScrollView", {T::Short, T::Short}, T::Void},
        {"ScrollViewX", {T::Short}, T::Void},
        {"ScrollViewY", {T::Short}, T::Void},
        {"ZoomIn", {}, T::Void},
        {"ZoomOut", {}, T::Void},
        {"GetFieldType", {T::Short}, T::Short},
        {"GetBarAttrName", {}, T::String},
        {"GetBarAttrType", {}, T::Short},
        {"GetBarAttrShowInput", {}, T::Bool},
        {"GetBarAttrInputTitle", {}, T::String},
        {"GetBarAttrInputMsg", {}, T::String},
        {"GetBarcodeValue", {T::Short}, T::String},
        {"GetLinearAttrName", {}, T::String},
        {"GetLinearAttrType", {}, T::Short},
        {"GetLinearAttrShowInput", {}, T::Bool},
        {"GetLinearAttrInputTitle", {}, T::String},
        {"GetLinearAttrInputMsg", {}, T::String},
        {"GetLinearValue", {T::Short}, T::Float},
        {"IsGroupArray", {T::Short}, T::Bool},
        {"GetEndIndexColInGroupArray", {T::Short}, T::Short},
        {"GetGroupArrayChkboxValue", {T::Short}, T::Variant},
        {"GetEndIndexFieldInGroupArray", {T::Short}, T::Short},
        {"GetScaleFactorX", {}, T::Float},
        {"GetScaleFactorY", {}, T::Float},
        {"SetMaxSkew", {T::Short}, T::Void},
        {"SetWarningLevel", {T::Short}, T::Void},
        {"SetOrient", {T::Short}, T::Void},
        {"SetAutoScale", {T::Short}, T::Void},
        {"SetServerTitle", {T::String}, T::Void},
        {"IsForDetectingComments", {T::Short}, T::Bool},
        {"SaveImageToFile", {T::Short}, T::Bool},
        {"GetOCR", {T::Short}, T::Bool},
        {"GetLanguageID", {T::Short}, T::Long},
        {"GetSavedImageTempPath", {T::Short}, T::String},
    };
    return shapes;
}

// For results declared as String; Var below wraps the same text for those declared as Variant. The
// text is copied, so the answer does not depend on the CString, which is often a temporary. The
// copy ends at the first zero character.
AutomationValue Str(const CString& text) {
    return AutomationValue::String(std::string(text.GetString()));
}

// Reads the first argument as a 16-bit value, whatever it means to the method: a field's index for
// most getters, the new setting for the option setters. It suits only methods whose shape starts
// with T::Short.
SHORT Index(const AutomationCall& call) {
    return call.Arg(0).GetShort();
}

// Handlers by their methods' names; each is defined once, so that no definition quietly replaces another.
class Handlers {
  public:
    // Meant for assignment alone: the first use of a name makes an empty entry for the caller to
    // fill, and a second use throws, even one that only wants to read. Read the finished map
    // through All() instead.
    DispatchHandler& operator[](const char* name) {
        auto [place, added] = handlers_.try_emplace(name);
        if (!added) {
            // Thrown while the table is being built, so a name used twice shows at start-up and
            // not at some later call. With a plain map, a second h["ZoomIn"] = ... would silently
            // win.
            throw std::logic_error(std::string("dispatch table: a second handler for '") + name + "'");
        }
        return place->second;
    }
    // The reference is good only as long as this object, so the map must be used before the
    // Handlers goes.
    const NamedHandlers& All() const { return handlers_; }

  private:
    NamedHandlers handlers_;
};

// The methods that take one 16-bit value and answer nothing.
DispatchHandler Setter(CVorlatixDoc& doc, void (CVorlatixDoc::*setter)(SHORT)) {
    // The document is captured by reference and the member pointer by value, since the pointer is
    // a parameter that is gone once Setter returns. The empty AutomationValue is the answer of a
    // method declared T::Void.
    return [&doc, setter](AutomationCall& call) {
        (doc.*setter)(Index(call));
        return AutomationValue();
    };
}

void AddOptionHandlers(Handlers& h, CVorlatixDoc& doc) {
    // The wrapper follows the type in the shape list, not the method's name: IsMaxSkew answers a
    // Bool, while GetMaxSkew answers a Short and GetSettingLevel a Float.
    h["IsAutoOrient"] = [&doc](AutomationCall&) { return AutomationValue::Bool(doc.IsAutoOrient()); };
    h["IsAutoScale"] = [&doc](AutomationCall&) { return AutomationValue::Bool(doc.IsAutoScale()); };
    h["IsMaxSkew"] = [&doc](AutomationCall&) { return AutomationValue::Bool(doc.IsMaxSkew()); };
    h["GetMaxSkew"] = [&doc](AutomationCall&) { return AutomationValue::Short(doc.GetMaxSkew()); };
    h["GetSettingLevel"] = [&doc](AutomationCall&) { return AutomationValue::Float(doc.GetSettingLevel()); };
    h["SetMaxSkew"] = Setter(doc, &CVorlatixDoc::SetMaxSkew);
    h["SetWarningLevel"] = Setter(doc, &CVorlatixDoc::SetWarningLevel);
    h["SetOrient"] = Setter(doc, &CVorlatixDoc::SetOrient);
    h["SetAutoScale"] = Setter(doc, &CVorlatixDoc::SetAutoScale);
}

// With a main window, closing the object closes it too, and a new title shows in its caption.
void AddDocumentHandlers(Handlers& h, CVorlatixDoc& doc, MainFramePort* frame) {
    h["OpenRefForm"] = [&doc](AutomationCall& c) {
        return AutomationValue::Bool(doc.OpenRefForm(c.Arg(0).GetString().c_str()));
    };
    h["LoadDocForm"] = [&doc](AutomationCall& c) {
        return AutomationValue::Bool(doc.LoadDocForm(c.Arg(0).GetString().c_str()));
    };
    // The frame pointer is captured by value, because the parameter ends with this function; it is
    // null in the table made without a window, and the document alone is closed then.
    h["CloseApp"] = [&doc, frame](AutomationCall& c) {
        doc.CloseApp();
        if (frame != nullptr) {
            frame->CloseFromClient();
        }
        // Only asks for the end: the session goes on until this call's empty answer has been sent,
        // so the client still gets its reply to CloseApp.
        c.EndSessionAfterReply();
        return AutomationValue();
    };
    h["SetServerTitle"] = [&doc, frame](AutomationCall& c) {
        // The document takes the new title before the frame is told, as TitleChanged carries no
        // text of its own.
        doc.SetServerTitle(c.Arg(0).GetString().c_str());
        if (frame != nullptr) {
            frame->TitleChanged();
        }
        return AutomationValue();
    };
    h["GetRefFileName"] = [&doc](AutomationCall&) { return Str(doc.GetRefFileName()); };
}

void AddFieldHandlers(Handlers& h, CVorlatixDoc& doc) {
    h["GetFieldName"] = [&doc](AutomationCall& c) {
        // Declared as Variant although it is always text, so it is wrapped as one here;
        // GetHeadText below is declared String and goes through Str.
        return AutomationValue::Variant(std::string(doc.GetFieldName(Index(c)).GetString()));
    };
    h["GetNumFields"] = [&doc](AutomationCall&) { return AutomationValue::Short(doc.GetNumFields()); };
    h["GetFieldType"] = [&doc](AutomationCall& c) {
        return AutomationValue::Short(doc.GetFieldType(Index(c)));
    };
    h["IsChkbox"] = [&doc](AutomationCall& c) { return AutomationValue::Bool(doc.IsChkbox(Index(c))); };
    // The only setter among the field methods. It fits Setter because it takes one 16-bit value
    // and answers nothing, like the option setters.
    h["SetCurField"] = Setter(doc, &CVorlatixDoc::SetCurField);
    h["GetHeadText"] = [&doc](AutomationCall& c) { return Str(doc.GetHeadText(Index(c))); };
    h["GetIndexCol"] = [&doc](AutomationCall& c) {
        return AutomationValue::Short(doc.GetIndexCol(Index(c)));
    };
    h["GetIndexField"] = [&doc](AutomationCall& c) {
        return AutomationValue::Short(doc.GetIndexField(Index(c)));
    };
    h["IsGroupArray"] = [&doc](AutomationCall& c) {
        return AutomationValue::Bool(doc.IsGroupArray(Index(c)));
    };
    h["GetEndIndexColInGroupArray"] = [&doc](AutomationCall& c) {
        return AutomationValue::Short(doc.GetEndIndexColInGroupArray(Index(c)));
    };
    h["GetEndIndexFieldInGroupArray"] = [&doc](AutomationCall& c) {
        return AutomationValue::Short(doc.GetEndIndexFieldInGroupArray(Index(c)));
    };
    h["GetEndIndexInThisGroup"] = [&doc](AutomationCall& c) {
        return AutomationValue::Short(doc.GetEndIndexInThisGroup(Index(c)));
    };
    h["IsSingleSelGroup"] = [&doc](AutomationCall& c) {
        return AutomationValue::Bool(doc.IsSingleSelGroup(Index(c)));
    };
    h["GetCkboxType"] = [&doc](AutomationCall& c) {
        return AutomationValue::Short(doc.GetCkboxType(Index(c)));
    };
    h["IsForDetectingComments"] = [&doc](AutomationCall& c) {
        return AutomationValue::Bool(doc.IsForDetectingComments(Index(c)));
    };
    h["GetSingleSelCkboxListStr"] = [&doc](AutomationCall&) { return Str(doc.GetSingleSelCkboxListStr()); };
    h["GetOCR"] = [&doc](AutomationCall& c) { return AutomationValue::Bool(doc.GetOCR(Index(c))); };
    h["GetLanguageID"] = [&doc](AutomationCall& c) {
        // The one Long answer among the field methods. Index still reads a 16-bit argument; only
        // the result is wider.
        return AutomationValue::Long(doc.GetLanguageID(Index(c)));
    };
}

void AddScanHandlers(Handlers& h, CVorlatixDoc& doc) {
    // RedoRegister and CheckSimilarity answer just a Bool; the figures are fetched by separate
    // calls, each with the wrapper its shape names: Double for the similarity, Float for skew and
    // scale, Long for the offsets. None of these handlers takes an argument.
    h["RedoRegister"] = [&doc](AutomationCall&) { return AutomationValue::Bool(doc.RedoRegister()); };
    h["CheckSimilarity"] = [&doc](AutomationCall&) { return AutomationValue::Bool(doc.CheckSimilarity()); };
    h["GetSimilarity"] = [&doc](AutomationCall&) { return AutomationValue::Double(doc.GetSimilarity()); };
    h["GetSkew"] = [&doc](AutomationCall&) { return AutomationValue::Float(doc.GetSkew()); };
    h["GetXOffset"] = [&doc](AutomationCall&) { return AutomationValue::Long(doc.GetXOffset()); };
    h["GetYOffset"] = [&doc](AutomationCall&) { return AutomationValue::Long(doc.GetYOffset()); };
    h["GetScaleFactorX"] = [&doc](AutomationCall&) { return AutomationValue::Float(doc.GetScaleFactorX()); };
    h["GetScaleFactorY"] = [&doc](AutomationCall&) { return AutomationValue::Float(doc.GetScaleFactorY()); };
    h["GetOrient"] = [&doc](AutomationCall&) { return AutomationValue::Bool(doc.GetOrient()); };
    h["IsRotated"] = [&doc](AutomationCall&) { return AutomationValue::Bool(doc.IsRotated()); };
}

// The Variant counterpart of Str, for the field and check box values. Swapping the two would
// compile, but the answer would no longer have the type that the shape list declares.
AutomationValue Var(const CString& text) {
    return AutomationValue::Variant(std::string(text.GetString()));
}

void AddValueHandlers(Handlers& h, CVorlatixDoc& doc) {
    h["GetChkboxValue"] = [&doc](AutomationCall& c) { return Var(doc.GetChkboxValue(Index(c))); };
    h["GetGroupChkboxValue"] = [&doc](AutomationCall& c) { return Var(doc.GetGroupChkboxValue(Index(c))); };
    h["GetGroupArrayChkboxValue"] = [&doc](AutomationCall& c) {
        return Var(doc.GetGroupArrayChkboxValue(Index(c)));
    };
    h["GetFieldValue"] = [&doc](AutomationCall& c) { return Var(doc.GetFieldValue(Index(c))); };
    // Barcode text is declared String and a linear value Float, so these two do not go through Var
    // as the other value getters above do.
    h["GetBarcodeValue"] = [&doc](AutomationCall& c) { return Str(doc.GetBarcodeValue(Index(c))); };
    h["GetLinearValue"] = [&doc](AutomationCall& c) {
        return AutomationValue::Float(doc.GetLinearValue(Index(c)));
    };
    h["SaveImageToFile"] = [&doc](AutomationCall& c) {
        return AutomationValue::Bool(doc.SaveImageToFile(Index(c)));
    };
    h["GetSavedImageTempPath"] = [&doc](AutomationCall& c) {
        return Str(doc.GetSavedImageTempPath(Index(c)));
    };
}

// The getters that take nothing and read a current record.
template <class Result>
DispatchHandler Getter(CVorlatixDoc& doc, Result (CVorlatixDoc::*getter)() const) {
    // One template serves all the attribute getters: Result is deduced from the member pointer,
    // and the pointer is called anew at each request, so the answer follows whichever record is
    // current at that moment.
    return [&doc, getter](AutomationCall&) {
        const Result value = (doc.*getter)();
        // The wrapper is chosen at compile time from the C++ return type: a CString becomes a
        // String, a SHORT a Short and a BOOL a Bool.
        if constexpr (std::is_same_v<Result, CString>) {
            return Str(value);
        } else if constexpr (std::is_same_v<Result, SHORT>) {
            return AutomationValue::Short(value);
        } else {
            // A getter of any other type, such as a floating-point one, stops the build here
            // instead of being squeezed into a Bool. Such a method needs its own lambda, as
            // GetSkew has, or a further branch above.
            static_assert(std::is_same_v<Result, BOOL>,
                          "a getter answers a string, a 16-bit value or a BOOL");
            return AutomationValue::Bool(value);
        }
    };
}

void AddAttributeHandlers(Handlers& h, CVorlatixDoc& doc) {
    using D = CVorlatixDoc;
    // The order of these lines has no effect on the ids, which come from the shape list alone.
    // Each getter must be const and take no argument to fit Getter.
    h["GetDtAttrName"] = Getter(doc, &D::GetDtAttrName);
    h["GetDtAttrShowInput"] = Getter(doc, &D::GetDtAttrShowInput);
    h["GetDtAttrInputTitle"] = Getter(doc, &D::GetDtAttrInputTitle);
    h["GetDtAttrInputMsg"] = Getter(doc, &D::GetDtAttrInputMsg);
    h["GetDtAttrType"] = Getter(doc, &D::GetDtAttrType);
    h["GetDtAttrDataEq"] = Getter(doc, &D::GetDtAttrDataEq);
    h["GetDtAttrFormu1"] = Getter(doc, &D::GetDtAttrFormu1);
    h["GetDtAttrFormu2"] = Getter(doc, &D::GetDtAttrFormu2);
    h["GetDtAttrIgBlank"] = Getter(doc, &D::GetDtAttrIgBlank);
    h["GetDtAttrShowErr"] = Getter(doc, &D::GetDtAttrShowErr);
    h["GetDtAttrErrStyle"] = Getter(doc, &D::GetDtAttrErrStyle);
    // The lower-case "attr" is part of the name in the shape list as well. The two spellings must
    // stay equal, because handlers are matched to shapes by name.
    h["GetDtattrErrTitle"] = Getter(doc, &D::GetDtattrErrTitle);
    h["GetDtAttrErrMsg"] = Getter(doc, &D::GetDtAttrErrMsg);
    h["GetCkAttrDesc"] = Getter(doc, &D::GetCkAttrDesc);
    h["GetCkAttrGroupName"] = Getter(doc, &D::GetCkAttrGroupName);
    h["GetCkAttrGroupIndex"] = Getter(doc, &D::GetCkAttrGroupIndex);
    h["GetCkAttrInputTitle"] = Getter(doc, &D::GetCkAttrInputTitle);
    h["GetCkAttrInputMsg"] = Getter(doc, &D::GetCkAttrInputMsg);
    h["GetCkAttrShowInput"] = Getter(doc, &D::GetCkAttrShowInput);
    h["GetCkAttrType"] = Getter(doc, &D::GetCkAttrType);
    h["GetCkAttrValueInx"] = Getter(doc, &D::GetCkAttrValueInx);
    h["GetYesNoStr"] = Getter(doc, &D::GetYesNoStr);
    h["GetBarAttrName"] = Getter(doc, &D::GetBarAttrName);
    h["GetBarAttrType"] = Getter(doc, &D::GetBarAttrType);
    h["GetBarAttrShowInput"] = Getter(doc, &D::GetBarAttrShowInput);
    h["GetBarAttrInputTitle"] = Getter(doc, &D::GetBarAttrInputTitle);
    h["GetBarAttrInputMsg"] = Getter(doc, &D::GetBarAttrInputMsg);
    h["GetLinearAttrName"] = Getter(doc, &D::GetLinearAttrName);
    h["GetLinearAttrType"] = Getter(doc, &D::GetLinearAttrType);
    h["GetLinearAttrShowInput"] = Getter(doc, &D::GetLinearAttrShowInput);
    h["GetLinearAttrInputTitle"] = Getter(doc, &D::GetLinearAttrInputTitle);
    h["GetLinearAttrInputMsg"] = Getter(doc, &D::GetLinearAttrInputMsg);
}

void AddViewHandlers(Handlers& h, CVorlatixView& view) {
    // These two helpers are local, but the handlers they return outlive them: each holds the
    // caller's view by reference and its own copy of the member pointer, and nothing of the helper
    // itself.
    auto simple = [&view](void (CVorlatixView::*method)()) {
        return [&view, method](AutomationCall&) {
            (view.*method)();
            return AutomationValue();
        };
    };
    auto withShort = [&view](void (CVorlatixView::*method)(SHORT)) {
        return [&view, method](AutomationCall& c) {
            (view.*method)(Index(c));
            return AutomationValue();
        };
    };
    h["DisplayFormImage"] = simple(&CVorlatixView::DisplayFormImage);
    // The string is the name a client sends, and the member behind it may be called otherwise:
    // ZoomIn runs OnZoomIn.
    h["ZoomIn"] = simple(&CVorlatixView::OnZoomIn);
    h["ZoomOut"] = simple(&CVorlatixView::OnZoomOut);
    h["HighlightSelRgn"] = withShort(&CVorlatixView::HighlightSelRgn);
    h["HighlightSelGroup"] = withShort(&CVorlatixView::HighlightSelGroup);
    h["ScrollViewX"] = withShort(&CVorlatixView::ScrollViewX);
    h["ScrollViewY"] = withShort(&CVorlatixView::ScrollViewY);
    // Written out because it takes two 16-bit values, while withShort passes on only the first.
    h["ScrollView"] = [&view](AutomationCall& c) {
        view.ScrollView(c.Arg(0).GetShort(), c.Arg(1).GetShort());
        return AutomationValue();
    };
}

// Takes a reference, not a pointer as AddDocumentHandlers does: these methods make no sense
// without a main window, so they are added only to the table that has one.
void AddFrameHandlers(Handlers& h, MainFramePort& frame) {
    h["SetFromClient"] = [&frame](AutomationCall& c) {
        // The comparison turns the BOOL, an integer type, into a plain bool: zero is false and any
        // other value is true.
        frame.SetFromClient(c.Arg(0).GetBool() != FALSE);
        return AutomationValue();
    };
    h["SetClientOpen"] = [&frame](AutomationCall& c) {
        frame.SetClientOpen(c.Arg(0).GetBool() != FALSE);
        return AutomationValue();
    };
    h["SetWndPos"] = [&frame](AutomationCall&) {
        frame.SetWndPos();
        return AutomationValue();
    };
}

// The part common to both tables. A null frame leaves out no method; it only takes the window's
// share away from CloseApp and SetServerTitle. The groups may be added in any order, as no name
// occurs in two of them.
Handlers DocumentHandlers(CVorlatixDoc& doc, MainFramePort* frame) {
    Handlers handlers;
    AddDocumentHandlers(handlers, doc, frame);
    AddOptionHandlers(handlers, doc);
    AddFieldHandlers(handlers, doc);
    AddAttributeHandlers(handlers, doc);
    AddScanHandlers(handlers, doc);
    AddValueHandlers(handlers, doc);
    return handlers;
}

}  // namespace

DispatchTable MakeVorlatixDispatchTable(CVorlatixDoc& doc) {
    // SomeMethods is needed because eleven shapes have no handler here: the eight of the view and
    // the three of the main window. The temporary Handlers lives until JoinHandlers returns, so
    // the map that All() refers to is still there while it is read.
    return JoinHandlers(MethodShapes(), DocumentHandlers(doc, nullptr).All(), HandlerCoverage::SomeMethods);
}

// Starts from the same document handlers, this time with the frame, and adds the two window
// groups, which fill exactly the gaps of the other table.
DispatchTable MakeVorlatixDispatchTable(CVorlatixDoc& doc, CVorlatixView& view, MainFramePort& frame) {
    Handlers handlers = DocumentHandlers(doc, &frame);
    AddViewHandlers(handlers, view);
    AddFrameHandlers(handlers, frame);
    // With EveryMethod a new shape without a handler fails when this table is built, while the
    // table without a window would still be made and leave that method unanswered.
    return JoinHandlers(MethodShapes(), handlers.All(), HandlerCoverage::EveryMethod);
}
