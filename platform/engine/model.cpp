/*
 * Reads models from XML, checks them and shares them through a cache, and answers lookups on a
 * loaded model. LoadModel turns the name into a cache key and, on a miss, loads the file and hands
 * it to BuildModel; ParseModel sends text from memory down the same path but does not cache the
 * result. The cache owns one reference to each model it holds, and m_bCached tells the model's
 * destructor whether an entry must be removed. A returned pointer carries no reference for the
 * caller, who must take one to keep the model past a purge or eviction.
 */
#include "platform/engine/model.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tinyxml.h>

#include "platform/base/load_phases.h"
#include "platform/base/xml_nesting.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "platform/engine/xml_file.h"

namespace Vision {
VisModelManager_cl ModelManager;
}  // namespace Vision

namespace {
// Makes spellings of one path share a cache entry: "Models\Orc.V3O" becomes "models/orc.v3o". The
// key serves for lookup alone; the file is opened under the name as given.
std::string CacheKey(const std::string& name) {
  std::string key;
  for (char c : name) {
    if (c == '\\') c = '/';
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 have where char is signed.
    key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

bool HasExtension(const char* name) {
  const char* slash = std::strrchr(name, '/');
  const char* back = std::strrchr(name, '\\');
  if (back > slash) slash = back;
  const char* dot = std::strrchr(name, '.');
  // The dot must come after the last separator of either kind, so "data.v1/orc" has no extension
  // although it contains a dot.
  return dot && (!slash || dot > slash);
}

// Whitespace-separated finite floats; false on anything else or when more
// than maxCount values are present.
bool ParseFloats(const char* text, std::vector<float>& out, size_t maxCount) {
  out.clear();
  // An element without text gives null here and counts as an empty list, not as an error.
  if (!text) return true;
  const char* p = text;
  while (true) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (!*p) return true;
    char* end = nullptr;
    float v = std::strtof(p, &end);
    // No progress means the text is not a number. The finite check refuses "nan" and "inf" as well
    // as values too large for a float, such as 1e40.
    if (end == p || !std::isfinite(v)) return false;
    // A number must end at whitespace or the end of the text, so "1,2" is refused at the comma
    // rather than read as 1.
    if (*end && !std::isspace(static_cast<unsigned char>(*end))) return false;
    if (out.size() >= maxCount) return false;
    out.push_back(v);
    p = end;
  }
}

bool ParseVector(const char* text, VisVector_cl& out) {
  std::vector<float> v;
  // The size check also refuses a missing attribute, since null text parses as zero values. On
  // failure out keeps its old value.
  if (!ParseFloats(text, v, 3) || v.size() != 3) return false;
  out.SetVector3(v[0], v[1], v[2]);
  return true;
}

bool ParseTransparency(const char* text, VIS_TransparencyType& out) {
  static const struct {
    const char* name;
    VIS_TransparencyType type;
  } kNames[] = {{"none", VIS_TRANSP_NONE},
                {"multiplicative", VIS_TRANSP_MULTIPLICATIVE},
                {"alpha", VIS_TRANSP_ALPHA},
                {"additive", VIS_TRANSP_ADDITIVE}};
  // An absent attribute means no transparency, but an empty or unknown word is an error.
  if (!text) {
    out = VIS_TRANSP_NONE;
    return true;
  }
  for (const auto& n : kNames)
    if (::strcasecmp(text, n.name) == 0) {
      out = n.type;
      return true;
    }
  return false;
}
}  // namespace

VisModelInterface_cl::~VisModelInterface_cl() {
  // Forget erases the entry without releasing anything, because the cache's reference is already
  // gone by the time this runs. Models that were evicted or came from ParseModel skip it.
  if (m_bCached) Vision::ModelManager.Forget(this);
}

VisSurface_cl* VisModelInterface_cl::GetSurface(int index) {
  if (index < 0 || index >= GetSurfaceCount()) return nullptr;
  return &m_Surfaces[static_cast<size_t>(index)];
}

// Case is ignored. BuildModel accepts repeated surface names, and the first one declared is
// returned.
VisSurface_cl* VisModelInterface_cl::GetSurfaceByName(const char* name) {
  if (!name) return nullptr;
  for (auto& s : m_Surfaces)
    if (::strcasecmp(s.GetName(), name) == 0) return &s;
  return nullptr;
}

bool VisModelInterface_cl::HasTranslucentSurfaces() const {
  for (const auto& s : m_Surfaces)
    if (s.GetTransparencyType() != VIS_TRANSP_NONE) return true;
  return false;
}

const VisModelBone_t* VisModelInterface_cl::GetBone(int index) const {
  if (index < 0 || index >= GetBoneCount()) return nullptr;
  return &m_Bones[static_cast<size_t>(index)];
}

// Unlike surfaces and sequences, bones are matched with case, so "Arm" and "arm" are two bones.
// BuildModel uses this both to find parents and to detect duplicates.
int VisModelInterface_cl::GetBoneIndex(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < m_Bones.size(); ++i)
    if (m_Bones[i].name == name) return static_cast<int>(i);
  return -1;
}

bool VisModelInterface_cl::DoesSequenceExist(int kind, const char* name) const {
  return GetSequenceByName(kind, name) >= 0;
}

// Kind and name must both match, so one name can stand for a different sequence in each kind.
int VisModelInterface_cl::GetSequenceByName(int kind, const char* name) const {
  if (!name) return -1;
  for (const auto& s : m_Sequences)
    if (s.m_iKind == kind && ::strcasecmp(s.GetName(), name) == 0) return s.m_iID;
  return -1;
}

// Finds the sequence or adds it when the model has none of that kind and name. The model may be
// shared, so an added sequence is seen by everyone holding it. The unnamed parameters have no
// effect; -1 means a null name or a full list.
int VisModelInterface_cl::GetSequence(int kind, const char* name, int, float, int, float, int) {
  if (!name) return -1;
  int id = GetSequenceByName(kind, name);
  if (id >= 0) return id;
  if (GetSequenceCount() >= VisModelManager_cl::kMaxNamedItems) return -1;
  VisAnimSequence_cl seq;
  seq.m_Name = name;
  seq.m_iKind = kind;
  // The id is the position the sequence is about to take; GetSequenceByID indexes with it, so
  // entries must not be removed or reordered.
  seq.m_iID = GetSequenceCount();
  m_Sequences.push_back(seq);
  return seq.m_iID;
}

const VisAnimSequence_cl* VisModelInterface_cl::GetSequenceByID(int id) const {
  if (id < 0 || id >= GetSequenceCount()) return nullptr;
  return &m_Sequences[static_cast<size_t>(id)];
}

// A negative maxCount sets no limit. With a null target nothing is copied and the count alone
// comes back, which a caller can use to size its array.
int VisModelInterface_cl::CopyCompactModelVertices(VVertex3f* target, int maxCount) const {
  int n = GetVertexCount();
  if (maxCount >= 0 && maxCount < n) n = maxCount;
  if (target)
    for (int i = 0; i < n; ++i) target[i] = m_Vertices[static_cast<size_t>(i)];
  return n;
}

// maxCount counts triangles, not indices: 2 triangles write 6 values, so the target needs three
// times the count returned.
int VisModelInterface_cl::CopyCompactModelTriangles(uint16_t* target, int maxCount) const {
  int n = GetTriangleCount();
  if (maxCount >= 0 && maxCount < n) n = maxCount;
  if (target)
    for (int i = 0; i < n * 3; ++i) target[i] = m_Indices[static_cast<size_t>(i)];
  return n;
}

// Evicting clears m_bCached on every cached model, so one that outlives the manager does not call
// back into it from its destructor.
VisModelManager_cl::~VisModelManager_cl() { EvictAll(); }

// Searches by pointer, since the model passes no key.
void VisModelManager_cl::Forget(VisModelInterface_cl* model) {
  for (auto it = m_Cache.begin(); it != m_Cache.end(); ++it)
    if (it->second == model) {
      m_Cache.erase(it);
      return;
    }
}

VisModelInterface_cl* VisModelManager_cl::LoadModel(const char* name) {
  m_LastError.clear();
  if (!name || !*name) {
    m_LastError = "no model name";
    return nullptr;
  }
  std::string fileName = name;
  // The default extension is added before the key is made, so "orc" and "orc.v3o" find the same
  // entry.
  if (!HasExtension(name)) fileName += ".v3o";
  std::string key = CacheKey(fileName);
  auto it = m_Cache.find(key);
  if (it != m_Cache.end()) return it->second;
  // A cache hit has already returned, so only real loads are timed.
  const load_phases::Timer timer(load_phases::Phase::Models);

  TiXmlDocument doc;
  std::string why;
  VisModelInterface_cl* model = nullptr;
  // The branches below put the reason for a failure into why. A file that cannot be opened returns
  // early instead, without a log line or an entry in m_Refused.
  if (LoadXmlFile(doc, fileName.c_str())) {
    model = BuildModel(fileName.c_str(), doc, &why);
  } else if (doc.ErrorId() == TiXmlBase::TIXML_ERROR_OPENING_FILE) {
    // A missing model is the caller's to judge (several probe for one).
    m_LastError = fileName + ": " + doc.ErrorDesc();
    return nullptr;
  } else if (!doc.Error()) {
    why = "it is empty";
  } else if (doc.ErrorId() == TiXmlBase::TIXML_ERROR) {
    why = "it is larger than the " + std::to_string(kMaxXmlFileBytes >> 20) + " MiB a model file may have";
  } else {
    why = std::string("it is not well-formed XML (") + doc.ErrorDesc() +
          (doc.ErrorRow() > 0 ? ", line " + std::to_string(doc.ErrorRow()) : std::string()) + ")";
  }
  if (!model) {
    m_LastError = fileName + ": " + why;
    // Named once: an entity whose model is refused plays without it, and
    // every entity of that kind asks for it again.
    if (m_Refused.insert(key).second) {
      // The log names the path the file was found under, and falls back to the requested name when
      // the search returns nothing.
      const std::string path = Vision::File.FindExisting(fileName.c_str());
      Vision::Error.Log(("Model \"" + (path.empty() ? fileName : path) + "\" is refused: " + why).c_str());
    }
    return nullptr;
  }
  // The file loads now, so if it is evicted and later refused, that refusal is logged again.
  m_Refused.erase(key);
  model->AddRef();  // the cache's own reference
  // The flag and the cache entry belong together: with the flag unset, the destructor would leave
  // a dangling pointer in the cache.
  model->m_bCached = true;
  // The key is moved away here, so the erase from m_Refused has to come first.
  m_Cache.emplace(std::move(key), model);
  return model;
}

// The model comes back with no references at all, so the caller owns it and frees it with AddRef
// and Release. m_LastError is not touched; problems go to error when it is given.
VisModelInterface_cl* VisModelManager_cl::ParseModel(const char* name, const char* xmlText, std::string* error) {
  TiXmlDocument doc;
  // Checked before parsing because the parser recurses into nested elements, and very deep nesting
  // could exhaust the stack.
  if (!xml_nesting::Within(xmlText ? xmlText : "")) {
    if (error) *error = std::string(name ? name : "") + ": elements nested too deeply";
    return nullptr;
  }
  doc.Parse(xml_nesting::PaddedForParser(xmlText ? xmlText : "").c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  if (doc.Error()) {
    if (error) *error = std::string(name ? name : "") + ": " + doc.ErrorDesc();
    return nullptr;
  }
  std::string why;
  VisModelInterface_cl* model = BuildModel(name, doc, &why);
  if (!model && error) *error = std::string(name ? name : "") + ": " + why;
  return model;
}

VisModelInterface_cl* VisModelManager_cl::BuildModel(const char* name, const TiXmlDocument& doc, std::string* error) {
  // The model starts without references; a failure takes one and drops it,
  // which deletes the half-made object.
  auto* model = new VisModelInterface_cl(name ? name : "");
  auto fail = [&](const std::string& why) -> VisModelInterface_cl* {
    if (error) *error = why;
    model->AddRef();
    model->Release();
    return nullptr;
  };
  const TiXmlElement* root = doc.RootElement();
  if (!root || std::strcmp(root->Value(), "model") != 0) return fail("the root element is not <model>");
  int version = 0;
  // A missing version is refused just like one other than 1.
  if (root->QueryIntAttribute("version", &version) != TIXML_SUCCESS || version != 1) return fail("unsupported version");

  VisModelInterface_cl& m = *model;
  bool haveBox = false;
  std::vector<float> values;

  // Elements are handled in file order, and bones, triangles and vertex bones are checked against
  // what has been read so far. A file must therefore declare surfaces and vertices before the
  // triangles that use them.
  for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const std::string tag = e->Value();
    if (tag == "box") {
      if (!ParseVector(e->Attribute("min"), m.m_Box.m_vMin) || !ParseVector(e->Attribute("max"), m.m_Box.m_vMax) ||
          !m.m_Box.IsValid())
        return fail("bad <box>");
      haveBox = true;
    } else if (tag == "surface") {
      if (m.m_Surfaces.size() >= kMaxNamedItems) return fail("too many surfaces");
      VisSurface_cl s;
      const char* sname = e->Attribute("name");
      if (!sname || !*sname) return fail("a surface without a name");
      s.m_Name = sname;
      if (const char* t = e->Attribute("texture")) s.m_Texture = t;
      if (!ParseTransparency(e->Attribute("transparency"), s.m_Transparency)) return fail("bad transparency");
      if (const char* fx = e->Attribute("effect")) s.m_EffectParams = fx;
      m.m_Surfaces.push_back(std::move(s));
    } else if (tag == "bone") {
      if (m.m_Bones.size() >= kMaxNamedItems) return fail("too many bones");
      VisModelBone_t b;
      const char* bname = e->Attribute("name");
      if (!bname || !*bname) return fail("a bone without a name");
      if (m.GetBoneIndex(bname) >= 0) return fail(std::string("bone declared twice: ") + bname);
      b.name = bname;
      const char* parent = e->Attribute("parent");
      if (parent && *parent) {
        // The bone itself is added only at the end of this branch, so it cannot be its own parent.
        // Every parent index is thus lower than the child's, and a walk in index order meets
        // parents first.
        b.parent = m.GetBoneIndex(parent);
        if (b.parent < 0) return fail(std::string("bone parent not declared before it: ") + parent);
      }
      if (e->Attribute("pos") && !ParseVector(e->Attribute("pos"), b.bindPosition)) return fail("bad bone pos");
      VisVector_cl rot;
      if (e->Attribute("rot") && !ParseVector(e->Attribute("rot"), rot)) return fail("bad bone rot");
      // A bone without a rot attribute passes zero angles here.
      b.bindRotation = VisMath_cl::EulerToMatrix(rot);
      m.m_Bones.push_back(std::move(b));
    } else if (tag == "sequence") {
      if (m.m_Sequences.size() >= kMaxNamedItems) return fail("too many sequences");
      VisAnimSequence_cl s;
      const char* sname = e->Attribute("name");
      if (!sname || !*sname) return fail("a sequence without a name");
      s.m_Name = sname;
      if (e->Attribute("kind") && e->QueryIntAttribute("kind", &s.m_iKind) != TIXML_SUCCESS) return fail("bad kind");
      double length = 1.0;
      // Written as !(length > 0.0) so that NaN, for which every comparison is false, is refused
      // along with zero and negative lengths.
      if (e->Attribute("length") &&
          (e->QueryDoubleAttribute("length", &length) != TIXML_SUCCESS || !(length > 0.0) || !std::isfinite(length)))
        return fail("bad sequence length");
      s.m_fLength = static_cast<float>(length);
      s.m_iID = m.GetSequenceCount();
      m.m_Sequences.push_back(std::move(s));
    } else if (tag == "vertices") {
      // Several <vertices> elements append to one list, so the limit passed is the room left:
      // after 100 vertices it is 300 floats below the total.
      if (!ParseFloats(e->GetText(), values, static_cast<size_t>(kMaxVertices) * 3 - m.m_Vertices.size() * 3) ||
          values.size() % 3 != 0)
        return fail("bad <vertices>");
      for (size_t i = 0; i < values.size(); i += 3) m.m_Vertices.emplace_back(values[i], values[i + 1], values[i + 2]);
    } else if (tag == "triangles") {
      int surface = 0;
      if (e->Attribute("surface") &&
          (e->QueryIntAttribute("surface", &surface) != TIXML_SUCCESS || surface < 0 || surface >= m.GetSurfaceCount()))
        return fail("bad triangle surface");
      const size_t room = static_cast<size_t>(kMaxTriangles) * 3 - m.m_Indices.size();
      if (!ParseFloats(e->GetText(), values, room) || values.size() % 3 != 0) return fail("bad <triangles>");
      for (float v : values) {
        // Indices are parsed as floats, so fractions have to be refused here. They count from the
        // first vertex of the model, not of the latest element: with 4 vertices read, 0 to 3 pass
        // while 4 and 2.5 fail.
        if (v < 0 || v != std::floor(v) || v >= static_cast<float>(m.m_Vertices.size()))
          return fail("triangle index outside the vertices declared before it");
        m.m_Indices.push_back(static_cast<uint16_t>(v));
      }
      // Keeps one surface entry per triangle: 6 indices add 2 entries.
      m.m_TriangleSurfaces.insert(m.m_TriangleSurfaces.end(), values.size() / 3, surface);
    } else if (tag == "vertexbones") {
      // One bone index per vertex, in vertex order; several elements append.
      const size_t room = static_cast<size_t>(kMaxVertices) - m.m_VertexBones.size();
      if (!ParseFloats(e->GetText(), values, room)) return fail("bad <vertexbones>");
      for (float v : values) {
        // -1 is let through as a value that names no bone; anything lower is refused.
        if (v < -1 || v != std::floor(v) || v >= static_cast<float>(m.m_Bones.size()))
          return fail("vertex bone index outside the bones declared before it");
        m.m_VertexBones.push_back(static_cast<int>(v));
      }
    } else if (tag == "alphathreshold") {
      double a = 0.5;
      // An element without a value is refused rather than read as 0.5.
      if (e->QueryDoubleAttribute("value", &a) != TIXML_SUCCESS || a < 0.0 || a > 1.0)
        return fail("bad alphathreshold");
      m.m_fAlphaThreshold = static_cast<float>(a);
    } else {
      return fail("unknown element <" + tag + ">");
    }
  }
  // Checked after the loop because both lists can be spread over several elements. A model with no
  // vertex bones at all is accepted.
  if (!m.m_VertexBones.empty() && m.m_VertexBones.size() != m.m_Vertices.size())
    return fail("<vertexbones> does not give one bone per vertex");
  if (!haveBox) {
    if (m.m_Vertices.empty()) return fail("neither <box> nor vertices");
    // Without the Reset the default box would keep the origin inside: vertices with x from 5 to 7
    // would give 0 to 7.
    m.m_Box.Reset();
    for (const auto& v : m.m_Vertices) m.m_Box.Add(VisVector_cl(v.x, v.y, v.z));
  }
  return model;
}

int VisModelManager_cl::PurgeUnusedModels() {
  // Collected first and released afterwards, because a release deletes the model and its
  // destructor erases from m_Cache, which would break the loop over it. A count of 1 means that
  // the cache holds the sole reference.
  std::vector<VisModelInterface_cl*> unused;
  for (auto& [key, model] : m_Cache)
    if (model->GetRefCount() == 1) unused.push_back(model);
  for (auto* model : unused) model->Release();  // the destructor forgets it
  return static_cast<int>(unused.size());
}

bool VisModelManager_cl::EvictModel(const char* name) {
  if (!name) return false;
  std::string fileName = name;
  if (!HasExtension(name)) fileName += ".v3o";
  auto it = m_Cache.find(CacheKey(fileName));
  if (it == m_Cache.end()) return false;
  VisModelInterface_cl* model = it->second;
  // The entry and the flag go before the release, so a destructor run by it has nothing left to
  // remove. Anyone still holding a reference keeps the old model, while the next LoadModel reads
  // the file again.
  m_Cache.erase(it);
  model->m_bCached = false;
  model->Release();
  return true;
}

void VisModelManager_cl::EvictAll() {
  // Every file is read afresh from now on, and a refused one named again.
  m_Refused.clear();
  // The entries move to a local map, so the manager's own cache is already empty while the
  // releases below run destructors.
  auto cache = std::move(m_Cache);
  // A moved-from map is valid but its contents are unspecified; clearing makes it certainly empty.
  m_Cache.clear();
  for (auto& [key, model] : cache) {
    model->m_bCached = false;
    model->Release();
  }
}
