/*
 * Reads and writes a set's items.json. ParseRecord gives base::json::DecodeText a table from
 * member names to fields, with lambdas where a member needs more than a type check. received goes
 * through ParseTimestamp, and items go through decodeItems and decodeItem. EncodeRecord writes
 * members back in field order, leaving out empty optional ones, and uses WriteItem for the Item
 * fields.
 */
#include "share/record.h"

namespace share {
namespace {

namespace json = boost::json;

const base::Error kBadTime("share: the time is not RFC 3339");
const base::Error kNotList("share: the items are not a list");
const base::Error kNotString("share: the text is not a string");

base::Error decodeItem(const json::value& v, StoredItem& out) {
  Item& i = out.item;
  return base::json::Decode(
      v, {{"n", &i.N},
          {"kind", &i.Kind},
          {"name", &i.Name},
          {"type", &i.Type},
          {"size", &i.Size},
          {"text",
           [&i](const json::value& t) -> base::Error {
             // null leaves Text unset, so it is not written back; any string, even "", is kept and
             // written.
             if (t.is_null()) return {};
             if (!t.is_string()) return kNotString;
             i.Text = std::string(t.as_string());
             return {};
           }},
          {"subject", &i.Subject},
          {"path", &out.Path},
          {"file", &out.File}});
}

base::Error decodeItems(const json::value& v, std::vector<StoredItem>& out) {
  if (v.is_null()) return {};
  if (!v.is_array()) return kNotList;
  for (const json::value& e : v.as_array()) {
    StoredItem item;
    // The first bad item fails the whole record; items already pushed go with it, since
    // ParseRecord then returns only the error.
    if (base::Error err = decodeItem(e, item)) return err;
    out.push_back(std::move(item));
  }
  return {};
}

}  // namespace

base::Result<Record> ParseRecord(std::string_view text) {
  Record r;
  base::Error e = base::json::DecodeText(
      text, {{"id", &r.ID},
             {"received",
              [&r](const json::value& v) -> base::Error {
                // A null time leaves the default 0001-01-01T00:00:00Z.
                if (v.is_null()) return {};
                if (!v.is_string()) return kBadTime;
                auto t = ParseTimestamp(std::string_view(v.as_string()));
                if (!t) return kBadTime;
                r.Received = *t;
                return {};
              }},
             {"source", &r.Source},
             {"items", [&r](const json::value& v) { return decodeItems(v, r.Items); }}});
  if (e) return base::Fail(e);
  return r;
}

void WriteItem(base::json::Writer& w, const Item& item) {
  w.Member("n", item.N)
      .Member("kind", item.Kind)
      .Member("name", item.Name)
      .Member("type", item.Type)
      .Member("size", item.Size);
  if (item.Text) w.Member("text", *item.Text);
  if (!item.Subject.empty()) w.Member("subject", item.Subject);
}

std::string EncodeRecord(const Record& r) {
  base::json::Writer w;
  w.BeginObject()
      .Member("id", r.ID)
      .Member("received", FormatTimestamp(r.Received))
      .Member("source", r.Source)
      .Key("items")
      .BeginArray();
  for (const StoredItem& s : r.Items) {
    w.BeginObject();
    WriteItem(w, s.item);
    // Empty Path or File is left out, so a record read without them writes back the same.
    if (!s.Path.empty()) w.Member("path", s.Path);
    if (!s.File.empty()) w.Member("file", s.File);
    w.EndObject();
  }
  w.EndArray().EndObject();
  return w.Take();
}

}  // namespace share
