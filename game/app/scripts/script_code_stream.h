#pragma once
// The stream the script engine saves byte code through: one file of the
// file-system plug-in.
#include <angelscript.h>

#include "plugins/api/file_interface.h"

class cScriptCodeStream : public AngelScript::asIBinaryStream {
 public:
  // Opens the file with the plug-in's access and disposition; no file when
  // the open fails (or there is no plug-in), and then reads and writes do
  // nothing.
  cScriptCodeStream(const char* path, int access, int disposition);
  ~cScriptCodeStream() override;
  cScriptCodeStream(const cScriptCodeStream&) = delete;
  cScriptCodeStream& operator=(const cScriptCodeStream&) = delete;

  // 0 when the whole size was moved, -1 otherwise.
  int Read(void* buffer, AngelScript::asUINT size) override;
  int Write(const void* buffer, AngelScript::asUINT size) override;

  bool IsOpen() const { return m_hFile != 0; }

 private:
  cFileInterface* m_pFiles = nullptr;
  FileHandle m_hFile = 0;
};
