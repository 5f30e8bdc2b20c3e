/*
 * Keeps the handler registry and a per-class lookup of it, and resets object trees. Register puts
 * each new handler first and empties both caches. HandlersFor then resolves, once per dynamic
 * class, one class handler and one handler per property; ResetObject and the XML reader and writer
 * use that result. CountElement draws down one budget per streamer, 4,000,000 by default.
 */
#include "Prop.h"

#include <typeinfo>

void TCustomProperty::Register(std::function<bool(const TPersistent*)> isInstance, const std::type_info* exact,
                               std::string prop, Reader r, Writer w, Resetter z) {
  auto h = std::make_unique<Handler>();
  h->isInstance = std::move(isInstance);
  h->exactClass = exact;
  h->propLower = std::move(prop);
  h->reader = std::move(r);
  h->writer = std::move(w);
  h->reset = std::move(z);
  // Newest first, so in HandlersFor a later registration for the same class or property wins over
  // an earlier one.
  handlers_.insert(handlers_.begin(), std::move(h));
  cache_.clear();
  // The recent entries point into cache_, which was just cleared.
  for (Recent& recent : recent_) recent = {};
}

const TCustomProperty::ClassHandlers& TCustomProperty::HandlersFor(const TPersistent* obj) {
  const std::type_info& type = typeid(*obj);
  for (const Recent& r : recent_)
    if (r.type == &type) return *r.handlers;
  std::type_index key(type);
  auto it = cache_.find(key);
  if (it != cache_.end()) {
    // Eight slots are filled round-robin, so the ninth distinct class looked up overwrites the
    // first slot.
    recent_[recentNext_++ % 8] = {&type, &it->second};
    return it->second;
  }
  ClassHandlers ch;
  const auto& props = obj->Class().Props();
  ch.byProp.assign(props.size(), nullptr);
  for (const auto& h : handlers_) {
    if (h->isInstance) {
      // Only the first matching class handler in newest-first order is kept; an object that
      // matches several handlers gets just that one.
      if (!ch.classHandler && h->isInstance(obj)) ch.classHandler = h.get();
    } else if (*h->exactClass == typeid(*obj)) {
      for (size_t i = 0; i < props.size(); ++i)
        if (!ch.byProp[i] && LowerAscii(props[i].name) == h->propLower) ch.byProp[i] = h.get();
    }
  }
  return cache_.emplace(key, std::move(ch)).first->second;
}

void TCustomProperty::CountElement(size_t weight) {
  if (budget_ < weight) throw EXmlError("Das Dokument enthält zu viele Elemente.");
  budget_ -= weight;
}

void TCustomProperty::ResetObject(TPersistent* obj) {
  if (!obj) return;
  const ClassHandlers& ch = HandlersFor(obj);
  const auto& props = obj->Class().Props();
  for (size_t i = 0; i < props.size(); ++i) {
    const PropInfo& p = props[i];
    if (ch.byProp[i]) {
      if (ch.byProp[i]->reset) ch.byProp[i]->reset(*this, obj, &p);
      continue;
    }
    switch (p.kind) {
      case PropKind::Integer:
      case PropKind::Int64:
      case PropKind::Char:
      case PropKind::Bool:
      case PropKind::Enum:
      case PropKind::Set:
        p.setOrd(obj, 0);
        break;
      case PropKind::Float:
        p.setFloat(obj, 0.0);
        break;
      case PropKind::String:
      case PropKind::WString:
        p.setStr(obj, std::string());
        break;
      case PropKind::Object:
        ResetObject(p.getObj(obj));
        break;
    }
  }
  if (ch.classHandler && ch.classHandler->reset) ch.classHandler->reset(*this, obj, nullptr);
}
