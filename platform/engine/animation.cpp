/*
 * Plays one sequence at a time as a phase between 0 and 1. Start finds the sequence in the owner's
 * model and keeps its length, so Step can advance the phase without the model; Step does nothing
 * until a Start has succeeded.
 */
#include "platform/engine/animation.h"

#include <cmath>

#include "platform/engine/entity.h"

bool VisAnimation_cl::Start(int sequenceID, int flags, float speed, float, float) {
  const VisModelInterface_cl* model = m_pOwner ? m_pOwner->GetModel() : nullptr;
  const VisAnimSequence_cl* seq = model ? model->GetSequenceByID(sequenceID) : nullptr;
  // A failed start leaves whatever was playing untouched.
  if (!seq) return false;
  m_iSequence = sequenceID;
  m_iFlags = flags;
  m_fSpeed = (speed > 0.0f && std::isfinite(speed)) ? speed : 1.0f;
  m_fLength = seq->GetLength();
  m_fPhase = 0.0f;
  m_bRunning = true;
  return true;
}

void VisAnimation_cl::Step(float seconds, int) {
  if (!m_bRunning || !std::isfinite(seconds) || seconds <= 0.0f) return;
  // At speed 2, a sequence of length 4 gains 0.5 of phase per second.
  m_fPhase += seconds * m_fSpeed / m_fLength;
  if (m_iFlags & VIS_ANIM_LOOPED) {
    // Keeps only the fraction, so 2.25 becomes 0.25 even when one step spans several loops.
    m_fPhase -= std::floor(m_fPhase);
  } else if (m_fPhase >= 1.0f) {
    m_fPhase = 1.0f;
    m_bRunning = false;
  }
}

float VisAnimation_cl::GetCurrentPhase(int) const { return m_fPhase; }

void VisAnimation_cl::SetCurrentPhase(float phase, int) {
  if (!std::isfinite(phase)) return;
  m_fPhase = phase < 0.0f ? 0.0f : (phase > 1.0f ? 1.0f : phase);
}

int VisAnimation_cl::GetSequence(int) const { return m_iSequence; }
