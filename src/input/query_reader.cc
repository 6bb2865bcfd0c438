#include "input/query_reader.h"

#include "input/abs_reader.h"

void readQueryName(InputText& in, std::string& token) { abs_reader(in, token, "(", " \n\t", ""); }

void readQueryLine(InputText& in, std::string& token, std::vector<std::string>& queryList) {
  int closed = 0;
  while (!in.atEnd() && closed == 0) {
    closed = abs_reader(in, token, ",", " \n\t", ")");
    queryList.push_back(token);
  }
}
