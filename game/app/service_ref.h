#pragma once
// A member of the global application object that names a service held by a
// library above the application core: `g_App.m_SoundBank->ReleaseGroup(mask)`.
// The library that defines the service defines Instance(), which builds the
// object on first use and releases it at exit; the service's header declares
// that specialisation. The core itself never reaches the service, so it does
// not link the service's library.
template <class T>
class tServiceRef {
 public:
  T* operator->() const { return &Instance(); }
  T& operator*() const { return Instance(); }
  static T& Instance();
};
