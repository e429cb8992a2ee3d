#pragma once
// Something that looks at what a viewport collected before the viewport draws it (tools that
// list or inspect the drawn elements). The render kernel hands its viewers to every layer.
namespace Brov {

class ViewElementArray;
class ViewPort;

class SystemResourceViewer {
 public:
  virtual ~SystemResourceViewer();
  virtual void ViewElements(ViewElementArray& elements, ViewPort& viewPort) = 0;
};

}  // namespace Brov
