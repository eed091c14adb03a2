/*
 * Tracks which render context is current and keeps the table of context slots. Activate stores a
 * borrowed pointer, which the context's own destructor withdraws, so a destroyed context is not
 * handed out as current. The table borrows its contexts too and deletes none of them; an index
 * outside it is ignored on writing and gives null on reading.
 */
#include "platform/engine/context.h"

#include "platform/engine/render_journal.h"

namespace {
VisRenderContext_cl* g_current = nullptr;
}

VisRenderContext_cl* VisRenderContext_cl::GetMainRenderContext() {
  static VisRenderContext_cl main("main");
  return &main;
}

VisRenderContext_cl* VisRenderContext_cl::GetCurrentContext() { return g_current; }

VisRenderContext_cl::~VisRenderContext_cl() {
  if (g_current == this) g_current = nullptr;
  SetUserData(nullptr);
}

void VisRenderContext_cl::Activate() {
  g_current = this;
  if (render_journal::Recording()) render_journal::Record("Context.Activate " + m_Name);
}

void VisContextTable_cl::SetContext(int index, VisRenderContext_cl* context) {
  if (index >= 0 && index < kSlots) m_pSlots[index] = context;
}

VisRenderContext_cl* VisContextTable_cl::GetContext(int index) const {
  return (index >= 0 && index < kSlots) ? m_pSlots[index] : nullptr;
}

int VisContextTable_cl::GetContextCount() const {
  int n = 0;
  for (auto* c : m_pSlots)
    if (c) ++n;
  return n;
}

uint32_t VisContextTable_cl::GetUsedMask() const {
  uint32_t mask = 0;
  // Contexts in slots 0 and 3 give 1 | 8 = 9; the active mask plays no part here.
  for (int i = 0; i < kSlots; ++i)
    if (m_pSlots[i]) mask |= 1u << i;
  return mask;
}

int VisContextTable_cl::GetFirstFreeSlot() const {
  for (int i = 0; i < kSlots; ++i)
    if (!m_pSlots[i]) return i;
  return -1;
}

void VisContextTable_cl::Clear() {
  for (auto*& c : m_pSlots) c = nullptr;
  m_bReverseOrder = false;
  m_iActiveMask = 0xFFFFFFFFu;
  m_iLeadingFlag = 0;
}
