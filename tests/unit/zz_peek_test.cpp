/*
 * Binds a chain of native classes, has a script build the most derived one and move it by (2, 3),
 * then hands it to a function that takes the root class, where x + y is 5.
 */
#include "binding_host.h"
struct CPoint { int x = 0; int y = 0; float w = 1.5f; void move(int a, int b) { x += a; y += b; } };
struct CPoint3 : CPoint { int z = 0; };
struct CTagged { int tag = 7; virtual ~CTagged() = default; };
// CTagged comes first and is polymorphic, so the CPoint part sits at an offset and pointers need
// adjusting.
struct CPoint4 : CTagged, CPoint3 {};
int pointSum(CPoint *p) { return p->x + p->y; }
TEST_F(BindingHost, Peek) {
    registerNativeClass<CPoint>("Point");
    registerNativeMemberFunction(&CPoint::move, "move");
    registerNativeClass<CPoint3>("Point3");
    registerNativeBaseClass<CPoint3, CPoint>();
    registerNativeClass<CPoint4>("Point4");
    registerNativeBaseClass<CPoint4, CPoint3>();
    registerNativeMemberFunction<CPoint4>(&CPoint4::move, "move");
    registerNativeFunction(pointSum, "pointSum");
    fprintf(stderr, "--- A\n");
    run("var r = new Point4(); print(\"made\"); r.move(2, 3); print(\"moved\"); print(\"\" + pointSum(r));");
    fprintf(stderr, "--- B\n");
    CVorla::destroy(); vorla = CVorla::getInstance();
}
