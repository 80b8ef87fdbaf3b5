/*
 * Builds the JSON that scenetool prints on standard output: the object list of a plugin factory,
 * and the files array that gathers one entry per input of a command given several files. FilesJson
 * opens its outer object and array at construction. Each entry therefore needs its endEntry, and
 * print must come last and once.
 */
#include "scene_json.h"

#include "b_json.h"
#include "b_utf8.h"
#include "scenetool_app.h"

#include <fmt/format.h>

namespace scenetool {

void writeObjects(base::JsonWriter& writer, const base::PluginFactory& factory) {
  writer.beginArray();
  for (const base::ref<base::IPlugin>& object : factory.objects()) {
    // Empty references in the factory's list are skipped.
    if (!object) continue;
    writer.beginObject();
    writer.key("index");
    writer.value(std::uint64_t(object->index()));
    writer.key("type");
    writer.value(base::text(object->mapType()));
    writer.key("attributes");
    object->writeValue(writer);
    writer.endObject();
  }
  writer.endArray();
}

void printSceneJson(const base::PluginFactory& factory) {
  base::JsonWriter writer;
  writer.beginObject();
  writer.key("objects");
  writeObjects(writer, factory);
  writer.endObject();
  fmt::print("{}\n", writer.text());
}

FilesJson::FilesJson() {
  m_writer.beginObject();
  m_writer.key("files");
  m_writer.beginArray();
}

base::JsonWriter& FilesJson::entry(const std::string& path) {
  m_writer.beginObject();
  m_writer.key("path");
  m_writer.value(base::utf8Text(path));
  return m_writer;
}

void FilesJson::endEntry(bool succeeded) {
  if (!succeeded) {
    m_writer.key("error");
    // The text is whatever printError last printed, so the failed file's error line has to be
    // printed before endEntry.
    m_writer.value(lastErrorText());
  }
  m_writer.endObject();
}

void FilesJson::print() {
  m_writer.endArray();
  m_writer.endObject();
  fmt::print("{}\n", m_writer.text());
}

}  // namespace scenetool
