#ifndef RELJOIN_TESTS_SUPPORT_DUMP_H_
#define RELJOIN_TESTS_SUPPORT_DUMP_H_

#include <string>
#include <vector>

#include "model/relation.h"

// One line per relation, for comparing whole results at a glance:
// R(a:int,b:char(5))[1,x|2,y]. Bytes below 0x20 show as \n, \t, \r or \xNN.
std::string dump(const Relation& relation);

// The dumps of `relations`, joined by " ; ".
std::string dump(const std::vector<Relation>& relations);

// The query list as [R1|R2], with the same escapes.
std::string dump(const std::vector<std::string>& queryList);

// `text` with the same escapes.
std::string shown(const std::string& text);

#endif  // RELJOIN_TESTS_SUPPORT_DUMP_H_
