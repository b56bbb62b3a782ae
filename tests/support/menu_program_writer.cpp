/*
 * Builds a PE program whose RCDATA resources hold Delphi form streams for the menu loader.
 * menu_program_bytes registers each class once in the PE class list, then writes each form through
 * form_stream and write_component with DfmWriter. It can cut chosen streams short and add a TDATA
 * form carrying the font.
 */
#include "support/menu_program_writer.h"

#include <algorithm>
#include <set>

#include "support/bytes.h"
#include "support/dfm_writer.h"
#include "support/pe_builder.h"

namespace torvane::test {

namespace {

// RT_RCDATA, the Windows resource type for raw data.
constexpr std::uint32_t kRcData = 10;

// Upper-cases ASCII letters only; other bytes pass through.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

void write_int(DfmWriter& w, const char* name, std::int32_t v) {
  w.name(name);
  // Values in the 16-bit range use the int16 form, others int32: -5 is int16, 40000 is int32.
  if (v >= -32768 && v <= 32767) {
    w.int16(static_cast<std::int16_t>(v));
  } else {
    w.int32(v);
  }
}

void write_component(DfmWriter& w, const ComponentSpec& c) {
  w.object(c.cls, c.name, c.inherited);
  write_int(w, "Left", c.x);
  write_int(w, "Top", c.y);
  write_int(w, "Width", c.w);
  write_int(w, "Height", c.h);
  // Optional properties appear only when set. The empty name then ends the property list, nested
  // components follow, and end() closes the object.
  if (!c.caption.empty()) w.name("Caption").string(c.caption);
  if (!c.definition.empty()) w.name("Definition").ident(c.definition);
  if (c.checked) w.name("Checked").boolean(*c.checked);
  if (c.visible) w.name("Visible").boolean(*c.visible);
  if (c.enabled) w.name("Enabled").boolean(*c.enabled);
  if (c.font_height != 0) write_int(w, "Font.Height", c.font_height);
  if (c.font_colour) w.name("Font.Color").int32(static_cast<std::int32_t>(*c.font_colour));
  if (c.word_wrap) w.name("WordWrap").boolean(true);
  if (c.centred) w.name("Alignment").ident("taCenter");
  if (c.max_length != 0) write_int(w, "MaxLength", c.max_length);
  if (!c.on_click.empty()) w.name("OnClick").ident(c.on_click);
  if (!c.on_change.empty()) w.name("OnChange").ident(c.on_change);
  w.name("");
  for (const ComponentSpec& child : c.children) write_component(w, child);
  w.end();
}

// "TfrmMainScreen" -> "frmMainScreen", as Delphi names a form's instance.
std::string instance_name(const std::string& cls) { return cls.size() > 1 && cls[0] == 'T' ? cls.substr(1) : cls; }

}  // namespace

std::vector<std::uint8_t> form_stream(const FormSpec& form, bool inherited) {
  DfmWriter w;
  // The inherited flag is chosen by the caller; menu_program_bytes sets it when the form's
  // ancestor also has a form here.
  w.object(form.cls, instance_name(form.cls), inherited);
  write_int(w, "ClientWidth", form.client_width);
  write_int(w, "ClientHeight", form.client_height);
  w.name("");
  for (const ComponentSpec& c : form.components) write_component(w, c);
  w.end();
  return w.bytes();
}

std::vector<std::uint8_t> data_form_stream(const std::vector<std::uint8_t>& font) {
  ByteWriter data;
  // The font gets a 32-bit length prefix: a 1000-byte font makes a 1004-byte binary value.
  data.u32(static_cast<std::uint32_t>(font.size())).raw(font);
  const std::string bytes(data.bytes().begin(), data.bytes().end());
  DfmWriter w;
  w.object("TData", "Data").name("");
  // One TMenuFont child of the TData object carries the font in its Data property.
  w.object("TMenuFont", "MenuFont1").name("Data").binary(bytes).name("").end();
  w.end();
  return w.bytes();
}

std::vector<std::uint8_t> menu_program_bytes(const MenuProgramSpec& spec) {
  PeBuilder pe;
  std::set<std::string> with_form;
  // Forms are collected first so that bare classes that also have a form are skipped and
  // registered by their form with its ancestor.
  for (const FormSpec& f : spec.forms) with_form.insert(f.cls);
  std::set<std::string> classes;
  auto add_class = [&](const std::string& cls, const std::string& parent) {
    // The set keeps the first registration of a class; later ones, with any parent, are ignored.
    if (classes.insert(cls).second) pe.classes.push_back({cls, parent});
  };
  for (const auto& [cls, parent] : spec.bare_classes) {
    if (!with_form.contains(cls)) add_class(cls, parent);
  }
  for (const FormSpec& f : spec.forms) {
    add_class(f.cls, f.ancestor);
    std::vector<std::uint8_t> stream = form_stream(f, with_form.contains(f.ancestor));
    if (std::find(spec.cut_forms.begin(), spec.cut_forms.end(), f.cls) != spec.cut_forms.end()) {
      // A listed form's stream is halved to leave it truncated, e.g. 101 bytes become 50.
      stream.resize(stream.size() / 2);
    }
    // Each form is stored under its upper-cased class name with language 0x409.
    pe.resources.push_back({upper(f.cls), 0, kRcData, 0x409, std::move(stream)});
  }
  // The font form goes under the name TDATA only when a font is given.
  if (spec.font) pe.resources.push_back({"TDATA", 0, kRcData, 0x409, data_form_stream(*spec.font)});
  return pe.build().bytes;
}

}  // namespace torvane::test
