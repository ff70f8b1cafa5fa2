#include "fake_windows/memory_registry.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "fake_windows/host_paths.h"
#include "platform/cp932.h"

// A handle: the key is found again by its path on every call, so a handle to a
// key deleted meanwhile simply fails, as a handle to a deleted key does.
struct RegKey {
  RegRoot root;
  std::vector<std::string> folded;  // path components, case folded
  RegAccess access;
  uint64_t generation;
};

namespace fake_windows {

struct MemoryRegistry::Node {
  std::string name;  // as created
  std::vector<std::pair<std::string, RegValue>> values;  // names as first written
  std::map<std::string, std::unique_ptr<Node>> children;  // by folded name

  std::pair<std::string, RegValue>* FindValue(const std::string& foldedName) {
    for (auto& entry : values)
      if (FoldRegistryName(entry.first) == foldedName) return &entry;
    return nullptr;
  }
};

struct MemoryRegistry::State {
  Node roots[2];
  int openHandles = 0;
  uint64_t generation = 0;  // changes at every Reset, so that older handles fail
};

namespace {

using Node = MemoryRegistry::Node;

bool IsTrailByte(uint8_t byte) { return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC); }

// A double-byte character: a lead byte followed by a byte that can trail it.
bool StartsDoubleByte(const std::string& text, size_t i) {
  return i + 1 < text.size() && IsCp932LeadByte(static_cast<uint8_t>(text[i])) &&
         IsTrailByte(static_cast<uint8_t>(text[i + 1]));
}

// Key paths split at real backslashes only ("/" is an ordinary character in a
// key name); empty components are passed over.
std::vector<std::string> SplitKeyPath(const std::string& path) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < path.size(); ++i) {
    if (StartsDoubleByte(path, i)) {
      parts.back() += path.substr(i, 2);
      ++i;
    } else if (path[i] == '\\') {
      parts.emplace_back();
    } else {
      parts.back() += path[i];
    }
  }
  std::vector<std::string> components;
  for (std::string& part : parts)
    if (!part.empty()) components.push_back(std::move(part));
  return components;
}

int RootIndex(RegRoot root) { return root == RegRoot::CurrentUser ? 0 : 1; }
const char* RootName(int index) { return index == 0 ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE"; }

bool ParseRootName(const std::string& name, RegRoot* root) {
  std::string folded = FoldRegistryName(name);
  if (folded == "hkey_current_user" || folded == "hkcu") {
    *root = RegRoot::CurrentUser;
    return true;
  }
  if (folded == "hkey_local_machine" || folded == "hklm") {
    *root = RegRoot::LocalMachine;
    return true;
  }
  return false;
}

Node* FindNode(Node* root, const std::vector<std::string>& components) {
  Node* node = root;
  for (const std::string& component : components) {
    auto it = node->children.find(FoldRegistryName(component));
    if (it == node->children.end()) return nullptr;
    node = it->second.get();
  }
  return node;
}

Node* CreateNode(Node* root, const std::vector<std::string>& components) {
  Node* node = root;
  for (const std::string& component : components) {
    std::unique_ptr<Node>& child = node->children[FoldRegistryName(component)];
    if (!child) {
      child = std::make_unique<Node>();
      child->name = component;
    }
    node = child.get();
  }
  return node;
}

void SetNodeValue(Node* node, const std::string& name, const RegValue& value) {
  if (auto* existing = node->FindValue(FoldRegistryName(name))) {
    existing->second = value;  // the existing name keeps its case
  } else {
    node->values.emplace_back(name, value);
  }
}

// ---- REGEDIT4 writing ----

std::string EscapeRegString(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (StartsDoubleByte(text, i)) {
      out += text.substr(i, 2);  // a 0x5C trail byte is no backslash
      ++i;
    } else if (text[i] == '\\' || text[i] == '"') {
      out += '\\';
      out += text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

// REG_SZ data that the quoted form can carry: one final zero byte, no other,
// no line breaks, and valid code page 932 so that any reader can convert it.
bool FitsQuotedForm(const RegValue& value) {
  if (value.type != RegType::Sz || value.data.empty() || value.data.back() != '\0') return false;
  std::string body = value.data.substr(0, value.data.size() - 1);
  if (body.find_first_of(std::string("\0\r\n", 3)) != std::string::npos) return false;
  std::string utf8;
  return Cp932ToUtf8(body, &utf8);
}

std::string FormatValue(const std::string& name, const RegValue& value) {
  std::string line = name.empty() ? "@=" : "\"" + EscapeRegString(name) + "\"=";
  if (FitsQuotedForm(value)) {
    return line + "\"" + EscapeRegString(value.data.substr(0, value.data.size() - 1)) + "\"\r\n";
  }
  if (value.type == RegType::Dword && value.data.size() == 4) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(value.data[i]);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x", v);
    return line + "dword:" + digits + "\r\n";
  }
  if (value.type == RegType::Binary) {
    line += "hex:";
  } else {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
    line += prefix;
  }
  // Long lists are wrapped after a comma, as the registry editor does.
  std::string out = line;
  size_t column = line.size();
  for (size_t i = 0; i < value.data.size(); ++i) {
    char piece[4];
    std::snprintf(piece, sizeof piece, "%02x", static_cast<uint8_t>(value.data[i]));
    std::string text = piece;
    if (i + 1 < value.data.size()) text += ',';
    if (i > 0 && column + text.size() > 77) {
      out += "\\\r\n  ";
      column = 2;
    }
    out += text;
    column += text.size();
  }
  return out + "\r\n";
}

std::string FormatSection(const std::string& path, const Node& node) {
  std::string out = "[" + path + "]\r\n";
  for (const auto& [name, value] : node.values) out += FormatValue(name, value);
  return out + "\r\n";
}

void FormatTree(const std::string& path, const Node& node, bool isRoot, std::string* out) {
  if (!isRoot || !node.values.empty()) *out += FormatSection(path, node);
  for (const auto& [folded, child] : node.children) FormatTree(path + "\\" + child->name, *child, false, out);
}

// ---- REGEDIT4 reading ----

class RegTextParser {
 public:
  RegTextParser(MemoryRegistry::State* state, const std::string& text) : state_(state) {
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(line);
    }
  }

  bool Run(std::string* error) {
    size_t i = 0;
    while (i < lines_.size() && Trim(lines_[i]).empty()) ++i;
    if (i == lines_.size() || Trim(lines_[i]) != "REGEDIT4") return Fail(i, "expected REGEDIT4", error);
    for (++i; i < lines_.size(); ++i) {
      std::string line = TrimLeft(lines_[i]);
      if (Trim(line).empty() || line[0] == ';') continue;
      bool ok = line[0] == '[' ? Section(Trim(line)) : (line[0] == '"' || line[0] == '@') ? Value(line, &i) : false;
      if (!ok) return Fail(i, problem_.empty() ? "unexpected line" : problem_, error);
    }
    return true;
  }

 private:
  static std::string TrimLeft(const std::string& s) {
    size_t start = s.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : s.substr(start);
  }
  static std::string Trim(const std::string& s) {
    std::string left = TrimLeft(s);
    size_t end = left.find_last_not_of(" \t");
    return end == std::string::npos ? std::string() : left.substr(0, end + 1);
  }

  bool Fail(size_t lineIndex, const std::string& what, std::string* error) {
    if (error) *error = "line " + std::to_string(lineIndex + 1) + ": " + what;
    return false;
  }

  bool Problem(const std::string& what) {
    problem_ = what;
    return false;
  }

  bool Section(const std::string& line) {
    if (line.size() < 2 || line.back() != ']') return Problem("a key line must end with ]");
    std::string inner = line.substr(1, line.size() - 2);
    bool deletion = !inner.empty() && inner[0] == '-';
    if (deletion) inner.erase(0, 1);
    std::vector<std::string> components = SplitKeyPath(inner);
    RegRoot root;
    if (components.empty() || !ParseRootName(components[0], &root)) return Problem("unknown root key");
    components.erase(components.begin());
    Node* rootNode = &state_->roots[RootIndex(root)];
    current_ = nullptr;
    inSection_ = true;
    if (deletion) {
      if (components.empty()) {  // the root itself: its values and subkeys go
        *rootNode = Node{};
        return true;
      }
      std::vector<std::string> parentPath(components.begin(), components.end() - 1);
      if (Node* parent = FindNode(rootNode, parentPath)) parent->children.erase(FoldRegistryName(components.back()));
      return true;  // the values that follow a deletion are passed over
    }
    current_ = CreateNode(rootNode, components);
    return true;
  }

  // A quoted string from pos (at the opening quote); pos ends after the closing one.
  bool QuotedString(const std::string& line, size_t* pos, std::string* out) {
    size_t i = *pos + 1;
    out->clear();
    while (i < line.size()) {
      if (StartsDoubleByte(line, i)) {
        *out += line.substr(i, 2);
        i += 2;
      } else if (line[i] == '\\') {
        if (i + 1 >= line.size() || (line[i + 1] != '\\' && line[i + 1] != '"'))
          return Problem("only \\\\ and \\\" are escapes");
        *out += line[i + 1];
        i += 2;
      } else if (line[i] == '"') {
        *pos = i + 1;
        return true;
      } else {
        *out += line[i++];
      }
    }
    return Problem("unterminated string");
  }

  static bool HexDigits(const std::string& text, size_t maxDigits, uint32_t* value) {
    if (text.empty() || text.size() > maxDigits) return false;
    uint32_t v = 0;
    for (char c : text) {
      int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      v = (v << 4) | static_cast<uint32_t>(digit);
    }
    *value = v;
    return true;
  }

  static bool StartsWithNoCase(const std::string& text, size_t pos, const std::string& prefix) {
    return FoldRegistryName(text.substr(pos, prefix.size())) == prefix;
  }

  // The byte list of a hex value; a trailing backslash continues it on the next line.
  bool HexList(std::string list, size_t* lineIndex, std::string* bytes) {
    for (;;) {
      std::string trimmed = Trim(list);
      if (trimmed.empty() || trimmed.back() != '\\') {
        list = trimmed;
        break;
      }
      if (*lineIndex + 1 >= lines_.size()) return Problem("continuation at the end of the file");
      list = trimmed.substr(0, trimmed.size() - 1) + Trim(lines_[++*lineIndex]);
    }
    bytes->clear();
    if (list.empty()) return true;
    std::string item;
    std::istringstream items(list);
    while (std::getline(items, item, ',')) {
      uint32_t byte;
      if (!HexDigits(Trim(item), 2, &byte)) return Problem("bad hex byte \"" + Trim(item) + "\"");
      *bytes += static_cast<char>(byte);
    }
    if (list.back() == ',') return Problem("hex list ends with a comma");
    return true;
  }

  bool Value(const std::string& line, size_t* lineIndex) {
    if (!inSection_) return Problem("value before any key");
    std::string name;
    size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else if (!QuotedString(line, &pos, &name)) {
      return false;
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') return Problem("expected =");
    ++pos;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;

    bool remove = false;
    RegValue value;
    if (pos < line.size() && line[pos] == '-') {
      remove = true;
      if (!Trim(line.substr(pos + 1)).empty()) return Problem("text after =-");
    } else if (pos < line.size() && line[pos] == '"') {
      std::string text;
      if (!QuotedString(line, &pos, &text)) return false;
      if (!Trim(line.substr(pos)).empty()) return Problem("text after the closing quote");
      value = RegSz(text);
    } else if (StartsWithNoCase(line, pos, "dword:")) {
      uint32_t number;
      if (!HexDigits(Trim(line.substr(pos + 6)), 8, &number)) return Problem("dword needs 1 to 8 hex digits");
      value = RegDword(number);
    } else if (StartsWithNoCase(line, pos, "hex:")) {
      value.type = RegType::Binary;
      if (!HexList(line.substr(pos + 4), lineIndex, &value.data)) return false;
    } else if (StartsWithNoCase(line, pos, "hex(")) {
      size_t close = line.find("):", pos);
      uint32_t type;
      if (close == std::string::npos || !HexDigits(line.substr(pos + 4, close - pos - 4), 8, &type))
        return Problem("bad hex(type)");
      value.type = static_cast<RegType>(type);
      if (!HexList(line.substr(close + 2), lineIndex, &value.data)) return false;
    } else {
      return Problem("unknown value form");
    }

    if (!current_) return true;  // below a deleted key
    if (remove) {
      std::string folded = FoldRegistryName(name);
      auto& values = current_->values;
      for (auto it = values.begin(); it != values.end(); ++it) {
        if (FoldRegistryName(it->first) == folded) {
          values.erase(it);
          break;
        }
      }
    } else {
      SetNodeValue(current_, name, value);
    }
    return true;
  }

  MemoryRegistry::State* state_;
  std::vector<std::string> lines_;
  Node* current_ = nullptr;
  bool inSection_ = false;
  std::string problem_;
};

// ---- the operations table ----

RegKey* OpOpen(RegRoot root, const std::string& path, RegAccess access, bool create) {
  return TheMemoryRegistry().Open(root, path, access, create);
}
void OpClose(RegKey* key) { TheMemoryRegistry().Close(key); }
bool OpQuery(RegKey* key, const std::string& name, RegValue* out) { return TheMemoryRegistry().Query(key, name, out); }
bool OpSet(RegKey* key, const std::string& name, const RegValue& value) {
  return TheMemoryRegistry().Set(key, name, value);
}

RegistryOps DefaultOps() { return RegistryOps{OpOpen, OpClose, OpQuery, OpSet}; }

}  // namespace

std::string FoldRegistryName(const std::string& cp932) {
  std::string folded = cp932;
  for (size_t i = 0; i < folded.size(); ++i) {
    if (IsCp932LeadByte(static_cast<uint8_t>(folded[i])) && i + 1 < folded.size()) {
      ++i;  // the trail byte is part of the character: never folded
    } else if (folded[i] >= 'A' && folded[i] <= 'Z') {
      folded[i] = static_cast<char>(folded[i] - 'A' + 'a');
    }
  }
  return folded;
}

std::vector<std::string> RegistryKeyComponents(const std::string& path) { return SplitKeyPath(path); }

RegValue RegSz(const std::string& cp932Text) { return RegValue{RegType::Sz, cp932Text + std::string(1, '\0')}; }

RegValue RegDword(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return RegValue{RegType::Dword, bytes};
}

MemoryRegistry::MemoryRegistry() : state_(new State) {}
MemoryRegistry::~MemoryRegistry() { delete state_; }

void MemoryRegistry::Reset() {
  state_->roots[0] = Node{};
  state_->roots[1] = Node{};
  ++state_->generation;
}

bool MemoryRegistry::LoadRegText(const std::string& text, std::string* error) {
  return RegTextParser(state_, text).Run(error);
}

bool MemoryRegistry::LoadRegFile(const std::string& hostPath, std::string* error) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + hostPath;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return LoadRegText(text.str(), error);
}

std::string MemoryRegistry::SaveRegText() const {
  std::string out = "REGEDIT4\r\n\r\n";
  for (int i = 0; i < 2; ++i) FormatTree(RootName(i), state_->roots[i], true, &out);
  return out;
}

bool MemoryRegistry::SaveRegFile(const std::string& hostPath) const {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out << SaveRegText();
  return static_cast<bool>(out.flush());
}

std::string MemoryRegistry::DumpKey(RegRoot root, const std::string& path) const {
  std::vector<std::string> components = SplitKeyPath(path);
  Node* node = FindNode(&state_->roots[RootIndex(root)], components);
  if (!node) return std::string();
  std::string full = RootName(RootIndex(root));
  // The path as the key was created, which may differ in case from the one asked.
  Node* walk = &state_->roots[RootIndex(root)];
  for (const std::string& component : components) {
    walk = walk->children.find(FoldRegistryName(component))->second.get();
    full += "\\" + walk->name;
  }
  return FormatSection(full, *node);
}

bool MemoryRegistry::KeyExists(RegRoot root, const std::string& path) const {
  return FindNode(&state_->roots[RootIndex(root)], SplitKeyPath(path)) != nullptr;
}

bool MemoryRegistry::GetValue(RegRoot root, const std::string& path, const std::string& name, RegValue* out) const {
  Node* node = FindNode(&state_->roots[RootIndex(root)], SplitKeyPath(path));
  if (!node) return false;
  auto* entry = node->FindValue(FoldRegistryName(name));
  if (!entry) return false;
  *out = entry->second;
  return true;
}

void MemoryRegistry::SetValue(RegRoot root, const std::string& path, const std::string& name, const RegValue& value) {
  SetNodeValue(CreateNode(&state_->roots[RootIndex(root)], SplitKeyPath(path)), name, value);
}

std::vector<std::string> MemoryRegistry::ValueNames(RegRoot root, const std::string& path) const {
  std::vector<std::string> names;
  if (Node* node = FindNode(&state_->roots[RootIndex(root)], SplitKeyPath(path)))
    for (const auto& entry : node->values) names.push_back(entry.first);
  return names;
}

int MemoryRegistry::OpenHandleCount() const { return state_->openHandles; }

RegKey* MemoryRegistry::Open(RegRoot root, const std::string& path, RegAccess access, bool create) {
  std::vector<std::string> components = SplitKeyPath(path);
  int index = RootIndex(root);
  Node* node = FindNode(&state_->roots[index], components);
  if (!node) {
    if (!create) return nullptr;
    CreateNode(&state_->roots[index], components);
  }
  ++state_->openHandles;
  std::vector<std::string> folded;
  for (const std::string& component : components) folded.push_back(FoldRegistryName(component));
  return new RegKey{root, folded, access, state_->generation};
}

void MemoryRegistry::Close(RegKey* key) {
  if (!key) return;
  --state_->openHandles;
  delete key;
}

bool MemoryRegistry::Query(RegKey* key, const std::string& name, RegValue* out) {
  if (!key || key->generation != state_->generation) return false;
  Node* node = FindNode(&state_->roots[RootIndex(key->root)], key->folded);
  if (!node) return false;
  auto* entry = node->FindValue(FoldRegistryName(name));
  if (!entry) return false;
  *out = entry->second;
  return true;
}

bool MemoryRegistry::Set(RegKey* key, const std::string& name, const RegValue& value) {
  if (!key || key->generation != state_->generation || key->access != RegAccess::All) return false;
  Node* node = FindNode(&state_->roots[RootIndex(key->root)], key->folded);
  if (!node) return false;
  SetNodeValue(node, name, value);
  return true;
}

MemoryRegistry& TheMemoryRegistry() {
  static MemoryRegistry registry;
  return registry;
}

void RestoreRegistryOps() { Registry() = DefaultOps(); }

}  // namespace fake_windows

RegistryOps& Registry() {
  static RegistryOps ops = fake_windows::DefaultOps();
  return ops;
}
