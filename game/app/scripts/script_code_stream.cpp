/*
 * Moves byte code between the script engine and one plug-in file, opened by the constructor and
 * closed by the destructor.
 */
#include "game/app/scripts/script_code_stream.h"

#include <climits>

#include "game/app/app_globals.h"

using namespace AngelScript;

cScriptCodeStream::cScriptCodeStream(const char* path, int access, int disposition)
    : m_pFiles(g_App.m_pFileInterface) {
  if (m_pFiles && path && *path) m_hFile = m_pFiles->Open(path, access, disposition);
}

cScriptCodeStream::~cScriptCodeStream() {
  if (m_hFile) m_pFiles->Close(m_hFile);
}

int cScriptCodeStream::Read(void* buffer, asUINT size) {
  if (!m_hFile) return -1;
  // The plug-in counts in a signed int, so a larger size is refused before the cast.
  if (size > static_cast<asUINT>(INT_MAX)) return -1;
  int count = static_cast<int>(size);
  // The count comes back as the bytes moved; a short transfer is a failure.
  return m_pFiles->Read(m_hFile, buffer, &count) && count == static_cast<int>(size) ? 0 : -1;
}

int cScriptCodeStream::Write(const void* buffer, asUINT size) {
  if (!m_hFile) return -1;
  if (size > static_cast<asUINT>(INT_MAX)) return -1;
  int count = static_cast<int>(size);
  return m_pFiles->Write(m_hFile, buffer, &count) && count == static_cast<int>(size) ? 0 : -1;
}
