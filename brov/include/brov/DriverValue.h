#pragma once
// A capability value of the display driver that the mesh code reads often: asked of the
// display once and kept for the process.
namespace Brov {

// The display's program-capability object: three values, released by its user.
class DisplayProgramCapabilities {
 public:
  virtual int GetValue(int index) const = 0;  // index 0, 1 or 2
  virtual void Release() = 0;

 protected:
  virtual ~DisplayProgramCapabilities() = default;
};

// The part of the display this query needs; the render system's display implements it.
class Display {
 public:
  // A new reference to the program-capability object (which 0), or null.
  virtual DisplayProgramCapabilities* GetProgramCapabilities(int which) = 0;

 protected:
  virtual ~Display() = default;
};

// The first capability value. The three values are read from the display while the first is
// still 0, and kept for the process afterwards.
int GetCachedDriverValue(Display* display);

}  // namespace Brov
