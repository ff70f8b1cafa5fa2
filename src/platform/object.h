// The root of the framework's objects: windows, sockets and streams alike
// derive from it, and event handlers receive their sender as one.
#pragma once

class TObject {
 public:
  virtual ~TObject() = default;
};
