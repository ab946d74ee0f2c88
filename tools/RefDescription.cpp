/*
 * Builds the field list and the printed rules of a form from JSON text. Each field object goes
 * through ReadField, which settles its kind, has ReadRecord copy the named values into that kind's
 * attribute struct, packs the struct to bytes and constructs the field from them. The helpers and
 * the JSON library report trouble by throwing. ParseRefDescription catches that in one place and
 * turns it into a message, so a caller gets a complete description or nothing.
 */
#include "tools/RefDescription.h"

#include <nlohmann/json.hpp>

#include "forms/CAcfRefForm.h"

#include <map>
#include <stdexcept>

namespace {

using nlohmann::json;

// A number is passed on without a look at its value; ReadRecord refuses codes it does not know,
// but it runs only for a field with a record. A kind that is neither integer nor text throws in
// the string conversion.
int KindCode(const json& kind) {
    if (kind.is_number_integer()) {
        return kind.get<int>();
    }
    static const std::map<std::string, int> kNames = {{"data", AcfFieldData},
                                                      {"checkbox", AcfFieldCheckBox},
                                                      {"barcode", AcfFieldBarcode},
                                                      {"linear", AcfFieldLinearMark}};
    const auto found = kNames.find(kind.get<std::string>());
    if (found == kNames.end()) {
        throw std::invalid_argument("unknown field kind " + kind.dump());
    }
    return found->second;
}

// Takes the values of `record` into the fields of an attribute record, refusing names it does not have.
class RecordReader {
  public:
    // Keeps a reference, so the JSON record must outlive the reader.
    explicit RecordReader(const json& record) : record_(record) {}

    // A name missing from the record leaves the member at its default; a value of the wrong type
    // throws.
    void Text(const char* name, AcfText& text) {
        if (const json* value = Take(name)) {
            text = value->get<std::string>();
        }
    }
    void Number(const char* name, LONG& number) {
        if (const json* value = Take(name)) {
            number = value->get<LONG>();
        }
    }
    // Call this after the last Text or Number: a name counts as known only once it has been asked
    // for. A data record with "ValueInx" fails here, because only the check box branch asks for
    // that name.
    void CheckAllTaken() const {
        for (const auto& [key, value] : record_.items()) {
            if (taken_.count(key) == 0) {
                throw std::invalid_argument("the record has no value named " + key);
            }
        }
    }

  private:
    // Answers a pointer into the record itself, or null when the name is absent.
    const json* Take(const char* name) {
        const auto found = record_.find(name);
        if (found == record_.end()) {
            return nullptr;
        }
        taken_[name] = true;
        return &*found;
    }

    const json& record_;
    std::map<std::string, bool> taken_;
};

// The names asked for in a branch are exactly the ones its kind accepts, so a new attribute needs
// its own Text or Number call or CheckAllTaken will refuse it.
AcfAttr ReadRecord(int kind, const json& values) {
    RecordReader r(values);
    AcfAttr record;
    if (kind == AcfFieldData) {
        AcfDataAttr data;
        r.Text("Name", data.Name);
        r.Number("options", data.options);
        r.Text("InputTitle", data.InputTitle);
        r.Text("InputMsg", data.InputMsg);
        r.Number("Type", data.Type);
        r.Number("DataEq", data.DataEq);
        r.Text("Formu1", data.Formu1);
        r.Text("Formu2", data.Formu2);
        r.Number("IgBlank", data.IgBlank);
        r.Number("ShowErr", data.ShowErr);
        r.Number("ErrStyle", data.ErrStyle);
        r.Text("ErrTitle", data.ErrTitle);
        r.Text("ErrMsg", data.ErrMsg);
        record = data;
    } else if (kind == AcfFieldCheckBox) {
        AcfCheckBoxAttr box;
        r.Number("flags", box.flags);
        r.Number("group", box.group);
        r.Text("GroupName", box.GroupName);
        r.Text("Desc", box.Desc);
        r.Number("ValueInx", box.ValueInx);
        r.Number("options", box.options);
        r.Text("InputTitle", box.InputTitle);
        r.Text("InputMsg", box.InputMsg);
        record = box;
    } else if (kind == AcfFieldBarcode || kind == AcfFieldLinearMark) {
        // Barcodes and linear marks read the same values; only the wrapper type put into the
        // record tells them apart.
        AcfMarkAttr mark;
        r.Text("Name", mark.Name);
        r.Number("ShowInput", mark.ShowInput);
        r.Text("InputTitle", mark.InputTitle);
        r.Text("InputMsg", mark.InputMsg);
        r.Number("Type", mark.Type);
        if (kind == AcfFieldBarcode) {
            record = AcfBarcodeAttr{mark};
        } else {
            record = AcfLinearMarkAttr{mark};
        }
    } else {
        throw std::invalid_argument("fields of kind " + std::to_string(kind) + " carry no record");
    }
    r.CheckAllTaken();
    return record;
}

// [left, top, right, bottom]; `what` names the value in the message when it is not four numbers.
CRect ReadRect(const json& rect, const char* what) {
    if (!rect.is_array() || rect.size() != 4) {
        throw std::invalid_argument(std::string(what) + " is [left, top, right, bottom], not " + rect.dump());
    }
    // The order of the edges is not checked here; DrawBlankForm refuses a rectangle without
    // pixels.
    return CRect(rect[0].get<LONG>(), rect[1].get<LONG>(), rect[2].get<LONG>(), rect[3].get<LONG>());
}

std::unique_ptr<CAcfDataField> ReadField(const json& field) {
    // The id, rect and kind are required: at() throws when one is missing.
    const LONG id = field.at("id").get<LONG>();
    const CRect rect = ReadRect(field.at("rect"), "a field's rect");
    const int kind = KindCode(field.at("kind"));
    std::vector<BYTE> packed;
    // A null record counts the same as none, leaving the packed bytes empty.
    if (const auto record = field.find("record"); record != field.end() && !record->is_null()) {
        packed = PackAttr(ReadRecord(kind, *record));
    }
    // A field without a record is given a null pointer and length 0.
    const BYTE* bytes = packed.empty() ? nullptr : packed.data();
    const int length = static_cast<int>(packed.size());
    // Barcodes have a class of their own, with type and orientation 0 unless given; other kinds
    // take a flag, 1 by default. Names are checked only inside "record", so a "flag" on a barcode
    // is passed over silently.
    if (kind == AcfFieldBarcode) {
        return std::make_unique<CAcfBarcodeField>(id, rect.left, rect.top, rect.right, rect.bottom, bytes,
                                                  length, field.value("barcodeType", 0),
                                                  field.value("orientation", 0));
    }
    return std::make_unique<CAcfDataField>(id, rect.left, rect.top, rect.right, rect.bottom, bytes, length,
                                           kind, field.value("flag", 1));
}

}  // namespace

std::optional<RefDescription> ParseRefDescription(const std::string& text, std::string& error) {
    try {
        const json description = json::parse(text);
        RefDescription result{description.value("name", std::string(kRefMagic36) + "Form"),
                              std::make_unique<CAcfPackedFieldList>(),
                              {}};
        for (const json& field : description.at("fields")) {
            std::unique_ptr<CAcfDataField> made = ReadField(field);
            // Ownership moves in two steps: the pointer is let go only after Append returns, so if
            // Append throws, `made` still frees the field.
            result.fields->Append(made.get());
            static_cast<void>(made.release());
        }
        if (const auto lines = description.find("lines"); lines != description.end()) {
            // Without this test an object would be accepted, as the loop would walk its values.
            if (!lines->is_array()) {
                throw std::invalid_argument("\"lines\" is an array of [left, top, right, bottom]");
            }
            for (const json& line : *lines) {
                result.lines.push_back(ReadRect(line, "a line"));
            }
        }
        return result;
    } catch (const std::exception& e) {
        // Malformed JSON, missing names, wrong types and the messages thrown above all arrive
        // here, and the partly built result is freed on the way.
        error = e.what();
        return std::nullopt;
    }
}
