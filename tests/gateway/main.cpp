// The platform pieces deliver their notices through the Qt event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <clocale>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // as the program sets it for Hamlib
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
